#pragma once
// The shell commands that manage users: add-user (the first administrator
// among them), and set-user and set-password, with which an office can always
// recover from the shell. A user disabled or given a new password here is
// signed out everywhere. The checks are the API's: a phone number of 10
// digits, a password of 8 characters or more.

#include "cli/serveroptions.h"

// Returned when the options do not fit the command: the caller prints the usage.
inline constexpr int kUsage = -1;

// add-user --database DB --phone P --name N [--department-id ID] [--ward N] [--admin];
// the password is one line on standard input.
[[nodiscard]] int addUserCommand(const serveroptions::Parsed &opt);
// set-user --database DB --phone P [--admin | --no-admin] [--disable | --enable], or with
// `password`, set-password --database DB --phone P (the new password on standard input).
[[nodiscard]] int changeUserCommand(const serveroptions::Parsed &opt, bool password);
