// The latest-version notice, cut out of the maker's home page once at start-up.
#pragma once

#include "text/text.h"

namespace musicbox {

class Host;

// The program's only global variables; the exit routine releases them.
extern Text PageText;
extern Text LatestVersionText;

// 147 carets: the notice stands between two runs of them.
Text NoticeMarker();

// Shows "V 4.2", reads the home page (blocking), and keeps the notice in the hidden
// LatestVersionLabel.
void ShowLatestVersionNotice(Host& host);

}  // namespace musicbox
