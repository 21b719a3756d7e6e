// The exception root lives in core/exception.h, below every other folder.
#pragma once

#include "core/exception.h"
