// Editor panel: not built yet.
#include "modelling/merge_editor.h"

void RedrawEditorPanel(MergeEditor&) {}
void PresentEditorPanel(MergeEditor&, Platform&, int, int) {}
void EditorPanelPress(Program&, int16_t, int16_t) {}
void EditorPanelMove(Program&, int16_t, int16_t) {}
