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
  kTimeRole,  // the arrival as a reader wants it
  kDayRole,   // the day's name above the first message of a day, empty elsewhere
  kOwnRole,   // bool: a post of this node's own
  kNewRole,   // bool: the first message that is new since the thread was last looked at
};

}  // namespace vek::window::qt
