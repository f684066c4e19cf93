#pragma once
// "clicked" handlers that end the dialog given as user data with OK or
// Cancel; shared by the program's small question dialogs.
#include <gtk/gtk.h>

namespace pel {

void dialog_ok_clicked(GtkButton* button, GtkDialog* dialog);
void dialog_cancel_clicked(GtkButton* button, GtkDialog* dialog);

} // namespace pel
