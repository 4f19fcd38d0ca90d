/*
 * Reads a page, cuts out the text between two runs of carets, strips the paragraph joins and puts
 * the result in a label.
 */
#include "version/latest_version.h"

#include "frame/host.h"
#include "frame/texts.h"
#include "version/extract_between.h"

namespace musicbox {

Text PageText;
Text LatestVersionText;

Text NoticeMarker() { return Text(std::string(NoticeMarkerLength, '^')); }

void ShowLatestVersionNotice(Host& host) {
    using enum ControlId;
    host.SetProperty(CurrentVersionLabel, PropertyId::Caption, VersionText);

    // The bytes become a text up to their first NUL; no character-set conversion.
    PageText = Text(host.HttpReadFile(host.VendorUrl("/")));

    // Two variables, because ExtractBetween takes its markers by non-const reference and may
    // rewrite them.
    Text startMarker = NoticeMarker();
    Text endMarker = NoticeMarker();
    // A page without both runs gives an empty text and so an empty caption.
    LatestVersionText = ExtractBetween(PageText, startMarker, endMarker, 0, false);
    LatestVersionText = ReplaceAll(LatestVersionText, ParagraphJoin, "");
    host.SetProperty(LatestVersionLabel, PropertyId::Caption, LatestVersionText);
}

}  // namespace musicbox
