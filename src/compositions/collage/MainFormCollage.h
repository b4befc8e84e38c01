#pragma once

// The collage command of the main window ("Создать коллаж", function 1030):
// the collage window shown modally, then the collage made on its own sheet
// and, only when that worked, turned into a new untitled document.

#include <functional>
#include <memory>

class TMainForm;
class TAddSome;
class TCollageRandom;

void N191Click(TMainForm* form);

// Shows the collage window; a test replaces it (empty: ExecDialog).
std::function<int(TAddSome&)>& CollageShowHook();
// The random source of the layout; tests set a seeded one (null: a source
// reseeded from the clock).
std::shared_ptr<TCollageRandom>& CollageRandomSource();
