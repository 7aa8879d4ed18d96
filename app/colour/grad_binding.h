// The gradient list the gradient editor works on and its current index. The main window binds its own list
// at start-up; until then (and in a process without a main window) a list kept here stands in. The list is
// never empty while an editor is open and the index always names an entry. UI thread only.
#pragma once

#include <vector>

#include "vesk/draw/gradient.h"

// Binds the list and the index the editor works on; null for either goes back to the stand-in.
void NBindGrads(std::vector<vesk::CGradMapMaker>* list, int* index);
std::vector<vesk::CGradMapMaker>& NGrads();
int NGradsIndex();
void NSetGradsIndex(int index);
// The current gradient, or null when the index names no entry.
vesk::CGradMapMaker* NCurrentGrad();
