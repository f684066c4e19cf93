/*
 * Each handler ends its dialog's run with OK or Cancel, whatever button was clicked.
 */
#include "desktop/dialog_buttons.h"

namespace pel {

void dialog_ok_clicked(GtkButton*, GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_OK); }

void dialog_cancel_clicked(GtkButton*, GtkDialog* dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL); }

} // namespace pel
