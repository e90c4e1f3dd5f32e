#pragma once
// The check at start for records stored before the shape limits were kept.

#include "storage.h"

// Logs every stored record beyond the limits of recordrules (nesting, size)
// to standard error with its register, id and member, for an administrator to
// correct with a PUT that replaces the member. False when the registers
// cannot be read.
bool logRecordsBeyondLimits(Storage &storage);
