#include "base/cancellable.h"
