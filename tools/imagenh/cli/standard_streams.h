// Standard output is checked as any output is: a failed write, seen at the latest when it
// is flushed and closed at exit, is a failure.
#ifndef IMAGENH_TOOL_STANDARD_STREAMS_H
#define IMAGENH_TOOL_STANDARD_STREAMS_H

// Gives a standard descriptor that the process was started without one that fails every
// use (/dev/null opened the other way), so that no file the tool opens takes its number
// and receives what is meant for the standard stream.
void HoldStandardDescriptors();

// Flushes and closes standard output; when that or any earlier write to it failed, says so
// and returns 1 for a `status` of 0, else `status`.
int CloseStandardOutput(int status);

#endif
