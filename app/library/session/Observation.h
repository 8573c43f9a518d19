#pragma once

// The session's observation is the library's one mechanism, shared with the navigation records.
#include "app/library/observation/Observation.h"
