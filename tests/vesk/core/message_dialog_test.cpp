/*
 * Checks that NDialog returns the title last set and that both Show forms return 0; the shared
 * title is emptied again at the end.
 */
#include "vesk/core/message_dialog.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(NDialog, KeepsTheDefaultTitleAndShowsNothing)
{
    NDialog::SetTitle(nstring(3, nchar('T')));
    EXPECT_EQ(NDialog::Title(), nstring(3, nchar('T')));
    EXPECT_EQ(NDialog::Show(nullptr, nstring(1, nchar('m')), NDialog::TypeWarning, NDialog::ButtonOk), 0);
    EXPECT_EQ(
        NDialog::Show(nullptr, nstring(1, nchar('m')), nstring(), NDialog::TypeError, NDialog::ButtonYesNo),
        0);
    NDialog::SetTitle(nstring());
}
