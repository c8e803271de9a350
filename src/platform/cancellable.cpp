#include "platform/cancellable.h"
