// The GTK 3 peer of the program on Wayland: the same window (titled "Form1", 348 by 240 logical
// pixels, the program's size at the compositor's 96 pixels per inch, of a fixed size), its two
// buttons at the program's places, and each button's messages as GTK's own modal message
// dialogs with the program's texts: Button1 shows its text three times in turn, Button2 its own
// once. Written as a plain GTK 3 program would be: GTK's look and dialogs, with the buttons made
// as small as the program's (GTK's own padding would not fit their captions into 60 by 20) and
// captions at the program's size; nothing of the program's is linked in. wayland_bench.py times
// it beside the program.
#include <gtk/gtk.h>

#include "MessageTexts.h"

namespace {

void ShowMessage(GtkWindow* parent, const char* text) {
  GtkWidget* const dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                                   "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), "arrays");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void ShowOneDimensional(GtkButton*, gpointer window) {
  for (int i = 0; i < 3; ++i) ShowMessage(GTK_WINDOW(window), kOneDimensionalText);
}

void ShowTwoDimensional(GtkButton*, gpointer window) { ShowMessage(GTK_WINDOW(window), kTwoDimensionalText); }

GtkWidget* AddButton(GtkWidget* place, const char* caption, int left, GCallback on_click, GtkWidget* window) {
  GtkWidget* const button = gtk_button_new_with_label(caption);
  gtk_widget_set_size_request(button, 60, 20);
  gtk_fixed_put(GTK_FIXED(place), button, left, 13);
  g_signal_connect(button, "clicked", on_click, window);
  return button;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkCssProvider* const style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, "button { font: 10px Sans; padding: 0 2px; min-height: 0; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Form1");
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* const place = gtk_fixed_new();
  gtk_widget_set_size_request(place, 348, 240);
  gtk_container_add(GTK_CONTAINER(window), place);
  GtkWidget* const button1 = AddButton(place, "Button1", 26, G_CALLBACK(ShowOneDimensional), window);
  AddButton(place, "Button2", 96, G_CALLBACK(ShowTwoDimensional), window);
  // Button1 has the keyboard at start, as in the program: Tab moves it to Button2.
  gtk_widget_grab_focus(button1);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
