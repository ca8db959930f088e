#include "adclient/core/VelmoView.h"
