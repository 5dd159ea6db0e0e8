#pragma once
// The process-wide filter-graph collection that the program hands to every sound player: the "MP3 Graph"
// for "mp3" files. Made on first use (before any player) and only read afterwards, on the main thread.

#include "playback/QvFilterGraphCollection.h"

TFilterGraphCollection* GetStandardFilterGraphCollection();
