// LUT-based RGB profiles made with LittleCMS: no colorant or tone-curve tags, only
// the intent-0 tables, as many real scanner and display profiles carry.
#ifndef IMAGENH_TEST_LUT_PROFILE_FIXTURES_H
#define IMAGENH_TEST_LUT_PROFILE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "profile_fixtures.h"

// A profile of the given version (2.1 or 4.3) and class, with a Lab connection space,
// whose A2B0 (and, with `bothWays`, B2A0) table samples an RGB space of that gamma;
// the header carries the model signature.
std::string LutProfileBytes(double version, uint32_t deviceClass, double gamma, bool bothWays,
                            uint32_t model = 0);

// A version 4 scanner profile with a table for each intent (A2B0, A2B1 and A2B2, from
// RGB spaces of different gammas) and a media white point other than D50, so that
// each of LittleCMS's four intents gives colours of its own.
std::string IntentProfileBytes();

// LittleCMS's own 16-bit transform with the given LittleCMS intent and flags.
std::vector<Rgb16> LittleCmsTranslate(const std::string& source, const std::string& destination,
                                      const std::vector<Rgb16>& colours, uint32_t intent,
                                      uint32_t flags);

// The profile with one tag taken out.
std::string WithoutTag(const std::string& profile, uint32_t tag);

// A grey profile of tone curve and white point only.
std::string GreyProfileBytes();

#endif
