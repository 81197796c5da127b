// Showing the merged object's editor panel on the screen.
#pragma once

struct MergeEditor;
struct Platform;

// Presents the editor's bitmap with its top-left corner at client (left, top).
void PresentEditorPanel(const MergeEditor& editor, Platform& platform, int left, int top);
