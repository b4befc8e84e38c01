#pragma once

class TMainForm;

// Binds "Виньетирование" and the recorder's writer of its steps.
void AttachVignette(TMainForm* form);
