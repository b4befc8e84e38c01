#pragma once

#include <QPixmap>

class TSearchFunctionManager;

// The picture at the left of a search result row: a macro's own icon, the
// tool button's picture for the crop and the retouching brushes, the small
// function icon the icon table names, or the default function mark. A null
// pixmap draws nothing (the table's "no icon"). Always 16 pixels square.
QPixmap SearchRowIcon(const TSearchFunctionManager& manager, int functionId);

// The search marks: 0 the default function icon, 1 the mark at the right end
// of a found row, 2 the icon of the empty-result row.
const QPixmap& SearchMark(int index);
