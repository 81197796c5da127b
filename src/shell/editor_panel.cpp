

#include "shell/editor_panel.h"

#include "modelling/merge_editor.h"
#include "platform/platform.h"

void PresentEditorPanel(const MergeEditor& editor, Platform& platform, int left, int top)
{
    Present(platform, BitmapView{editor.EditorBitmap, kEditorSize, kEditorSize, kEditorSize}, left, top);
}
