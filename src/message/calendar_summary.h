#pragma once
// One line about the event of an iCalendar invitation (text/calendar), shown
// above the body of the message that carries it.
#include <string>
#include <string_view>

namespace qm {

// "Invitation: <title> - <start> - <place>" for the first event of the
// text ("Cancelled:" for a cancellation, "Event:" without a method); parts
// the event lacks are left out. "" when the text holds no event.
std::string CalendarSummary(std::string_view ics);

}  // namespace qm
