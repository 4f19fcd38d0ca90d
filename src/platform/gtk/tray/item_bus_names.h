// The names the StatusNotifierItem and its watcher go by on the bus (status_notifier_item.cpp,
// item_watcher.cpp).
#pragma once

#include <glib.h>

#include <array>

namespace musicbox::gtk {

inline constexpr char WatcherName[] = "org.kde.StatusNotifierWatcher";
inline constexpr char WatcherPath[] = "/StatusNotifierWatcher";
inline constexpr char ItemPath[] = "/StatusNotifierItem";
inline constexpr char ItemInterface[] = "org.kde.StatusNotifierItem";
inline constexpr std::array<const char*, 2> HostSignals = {"StatusNotifierHostRegistered",
                                                           "StatusNotifierHostUnregistered"};
inline constexpr std::array<const char*, 2> ItemSignals = {"StatusNotifierItemRegistered",
                                                           "StatusNotifierItemUnregistered"};
// A watcher that keeps dropping the item is asked again no more than once in this time.
inline constexpr gint64 RegisterSpacingMicroseconds = G_USEC_PER_SEC;

}  // namespace musicbox::gtk
