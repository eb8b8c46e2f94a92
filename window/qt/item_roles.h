#pragma once

#include <Qt>

namespace vek::window::qt {

// Item data beyond the text: a mark drawn at the right of a row (an unread count, a
// user's presence), never part of the item's text, and a conversation row's fields.
enum ItemRole {
  kMarkRole = Qt::UserRole + 1,  // QString shown at the right, empty for none
  kBadgeRole,                    // bool: draw the mark as a filled badge
  kNumberRole,                   // conversation: message number
  kSenderRole,
  kArrivalRole,
  kMessageRole,
};

}  // namespace vek::window::qt
