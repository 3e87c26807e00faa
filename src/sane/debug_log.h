// Messages for whoever debugs a scan, on standard error when SANE_DEBUG_IMAGENH asks for
// them, as every SANE backend's are.
#ifndef IMAGENH_SANE_DEBUG_LOG_H
#define IMAGENH_SANE_DEBUG_LOG_H

// 1: failures the frontend is told of; 2: what was set aside (a line of the configuration,
// colour matching for a device); 3: each scan's steps.
enum DebugLevel { kDebugError = 1, kDebugWarning = 2, kDebugTrace = 3 };

void DebugLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
