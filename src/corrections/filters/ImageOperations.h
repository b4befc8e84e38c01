#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "corrections/CorrectionOperations.h"

class TMainForm;

// The lighting correction, automatic fixes and Image-menu filters, each
// declared once: its macro operation (caption key and parameters from the
// operation table) and the pure function that changes the picture. The menu
// command, the dialog's OK and the macro player all run that function.
// They join the one list of corrections (CorrectionOperations) from this
// folder's registration, replayed as picture commands.
void RegisterImageCorrectionOperations();

// Runs one of them on the main picture through RunPictureCommand: the
// caption is the operation's, `event` the usage event (empty: none), `wait`
// shows the wait cursor. True when the step was made.
bool RunImageOperation(TMainForm* f, TMacroOperationId id, const TOperationValues& values,
                       const QString& event = QString(), bool wait = false, QString* error = nullptr);

// Registers a player for every picture-command operation: the stored values read by
// name (bad or missing ones take the table's defaults), the function run on
// the picture, no dialog shown.
void RegisterImageOperationPlayers(TMainForm* f);
