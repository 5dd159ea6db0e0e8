#pragma once
// Stored splitter positions applied to the main window's splitters: the first pane gets the stored
// size in pixels as far as both panes keep what they need, so a position stored in a larger window
// never collapses a pane. GUI thread only.

class QSplitter;

// The first pane's size for a stored position in the splitter's present extent.
int ClampSplitterPosition(const QSplitter* splitter, int position);
// Gives the first pane the clamped position and the second pane the rest.
void ApplySplitterPosition(QSplitter* splitter, int position);
