// The account subcommands (user add / passwd / list). They return the process exit code and
// write what a person needs to read to stdout or stderr.
#pragma once

struct Options;
class Storage;

int runUserCommand(const Options &options, Storage &storage);
