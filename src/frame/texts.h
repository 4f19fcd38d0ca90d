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

// The program's name on the desktop: its command, its folders, its tray item's id.
inline constexpr char ProgramId[] = "marovi-musicbox";
// The program's one id among the desktop's applications, whatever name it was started by: its
// application on the session bus, its window's Wayland app id and X11 class, its desktop
// entry (ApplicationId.desktop), its AppStream component and its icon. Reverse-DNS, as each of
// those asks; the maker has no domain known to the program, so the id stands in the reserved
// example.org, which no real publisher can own, as the package's other placeholders do.
inline constexpr char ApplicationId[] = "org.example.MaroviMusicBox";

// The web panes' own texts: the page for a page that stopped, the page for a portal that
// cannot be reached, the download windows and the server's question for a name and password.
inline constexpr char StoppedPageTitle[] =
    "\xD2\xB3\xC3\xE6\xCD\xA3\xD6\xB9\xC1\xCB";  // 页面停止了
inline constexpr char StoppedPageText[] =
    "\xB4\xCB\xD2\xB3\xC3\xE6\xD2\xD1\xB6\xE0\xB4\xCE\xCD\xA3\xD6\xB9\xD4\xCB\xD0\xD0"
    "\xA1\xA3";  // 此页面已多次停止运行。
inline constexpr char ReloadLinkText[] =
    "\xD6\xD8\xD0\xC2\xD4\xD8\xC8\xEB\xB4\xCB\xD2\xB3\xC3\xE6";  // 重新载入此页面
inline constexpr char UnreachablePageTitle[] =
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xC3\xC5\xBB\xA7\xCD\xF8\xD5\xBE";  // 无法连接到门户网站
inline constexpr char UnreachablePageText[] =
    "\xD4\xDD\xCA\xB1\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xC3\xC5\xBB\xA7\xCD\xF8\xD5\xBE"
    "\xA3\xAC\xC9\xD4\xBA\xF3\xBD\xAB\xD7\xD4\xB6\xAF\xD6\xD8\xCA\xD4\xA1\xA3";  // 暂时无法连接到门户网站，稍后将自动重试。
inline constexpr char RetryNowText[] = "\xC1\xA2\xBC\xB4\xD6\xD8\xCA\xD4";         // 立即重试
inline constexpr char SaveAsTitle[] = "\xC1\xED\xB4\xE6\xCE\xAA";                  // 另存为
inline constexpr char SaveText[] = "\xB1\xA3\xB4\xE6";                             // 保存
inline constexpr char CancelText[] = "\xC8\xA1\xCF\xFB";                           // 取消
inline constexpr char DownloadingTitle[] = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8";     // 正在下载
inline constexpr char DownloadedText[] = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";       // 下载完成
inline constexpr char SavedToText[] = "\xD2\xD1\xB1\xA3\xB4\xE6\xB5\xBD\xA3\xBA";  // 已保存到：
inline constexpr char DownloadFailedText[] = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";   // 下载失败
inline constexpr char UserNameText[] = "\xD3\xC3\xBB\xA7\xC3\xFB";                 // 用户名
inline constexpr char PasswordText[] = "\xC3\xDC\xC2\xEB";                         // 密码

// 147 carets: the notice on the maker's home page stands between two runs of them.
inline constexpr int NoticeMarkerLength = 147;

}  // namespace musicbox
