// The program's own texts, as bytes in the system code page (GBK). Each line shows the
// text as it reads.
#pragma once

namespace musicbox {

inline constexpr char ProductTitle[] = "Marovi\xD2\xF4\xC0\xD6\xBA\xD0";  // Marovi音乐盒
inline constexpr char CloseQuestion[] =
    "\xC4\xFA\xC8\xB7\xB6\xA8\xD2\xAA\xCD\xCB\xB3\xF6\xD2\xF4\xC0\xD6\xBA\xD0\xC2\xF0\xA3"
    "\xBF";  // 您确定要退出音乐盒吗？
inline constexpr char CloseQuestionTitle[] =
    "Marovi\xD2\xF4\xC0\xD6\xBA\xD0\xCF\xFB\xCF\xA2";  // Marovi音乐盒消息
inline constexpr char VersionText[] = "V 4.2";         // V 4.2
inline constexpr char ParagraphJoin[] = "</p><p>";     // </p><p>

// 147 carets: the notice on the maker's home page stands between two runs of them.
inline constexpr int NoticeMarkerLength = 147;

}  // namespace musicbox
