/* The banner widget's interface as a C program uses it: this file is compiled as C. */
#include "embed/gtk/VelmoBannerWidget.h"

GtkWidget* velmo_test_banner_from_c(const char* publisher_id);

GtkWidget* velmo_test_banner_from_c(const char* publisher_id) {
    GtkWidget* banner = velmo_banner_widget_new(publisher_id);
    velmo_banner_widget_set_test_mode(VELMO_BANNER_WIDGET(banner), TRUE);
    return banner;
}
