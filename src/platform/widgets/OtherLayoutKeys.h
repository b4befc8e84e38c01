#pragma once

// Alt with a letter chooses what is marked with that letter ("С&ервис"
// opens by Alt+Е) whichever of the user's keyboard layouts is on: Qt
// matches the letter the key gives in the layout that is on, and, with a
// layout of other letters on, the Latin letter of the same key too; this
// adds the other way round, the letters the key gives in the user's other
// layouts while a Latin layout is on. A Latin Alt key that something of the
// window answers keeps doing that.

class QKeyEvent;
class QWidget;

namespace qv {

// Offers the key of `e` (an Alt and a letter that nothing took) to the
// shortcuts and marked letters of the application as the letter it gives
// in each other layout of the keyboard; true when one of them took it.
bool OfferKeyOfOtherLayouts(QWidget* receiver, const QKeyEvent* e);

}  // namespace qv
