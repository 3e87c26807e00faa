/*
 * Maps a subcommand's name to a fixed help text, and prints either that text or a short usage
 * error. Help that was asked for goes to standard output with status 0; an error goes to standard
 * error with status 2, so a pipe reading the output never receives it. Both printing functions
 * hand back the exit status, which lets RunActions and RunPipeline end with a plain return of the
 * call. Those two parse first and look for --help afterwards, so arguments that fail to parse give
 * the usage error even when --help is among them. No state is kept between calls.
 */
#include "help.h"

#include <cstdio>

namespace {

// The texts are raw string literals, so line breaks, quotes and backslashes are printed just as
// they stand here. A closing parenthesis directly followed by a double quote would end the literal
// early, so wording that puts the two together must be rearranged. HelpText gives this text for an
// empty or unknown name too, so it has to make sense without a command.
const char kToolHelp[] = R"(Usage: imagenh COMMAND [ARGUMENTS]

Does a scanner driver's job on image files: scales scans, colour-matches them through
the device's profiles, and keeps the device's settings and profile associations.

Commands:
  scale     IN OUT --size WxH | --percent P | --dpi [FROM:]TO
  match     IN OUT --device KEY [--name DEVICE_NAME]
  process   IN OUT [scale options] --device KEY [--name DEVICE_NAME]
  settings  list|get|set|delete|import|export ...
  profiles  list|show|install|associate|dissociate ...

Images are PNG, TIFF (several pages too), JPEG or PNM (PBM, PGM, PPM), at 1, 8 or 16
bits grey and 8 or 16 bits per sample RGB, kept at their depth (JPEG: 8 bits only);
palettes, 2 and 4-bit grey, TIFF in separate planes and YCbCr TIFF are read as grey or
RGB. IN and OUT may be "-"
for standard input and output (then give --format for the output). A replaced file
keeps its mode; a symbolic link is followed, a FIFO or device written in place.
Orientation, EXIF, text tags, XMP and PNG text chunks are carried over.

Options:
  -h, --help     show this help, or a command's help with "imagenh COMMAND --help"
      --version  show the version
Options are parsed as getopt_long parses them: "-qv", "-j4", "--jobs=4", "--verb" for
--verbose, "--" to end them.

Environment:
  IMAGENH_MACHINE_HIVE  file of the machine-wide settings (HKEY_LOCAL_MACHINE)
  IMAGENH_USER_HIVE     file of the user's settings (HKEY_CURRENT_USER)
  IMAGENH_COLOR_DIR     the colour directory, where profiles are installed (must exist)
Without them: machine.hive, user.hive and color/ in $XDG_DATA_HOME/imagenh, or in
~/.local/share/imagenh.

Exit status: 0 on success, 1 when the work failed (a failed write to standard output
too), 2 for a usage error.
)";

// The defaults and ranges are typed in by hand and do not follow the code: a new
// kDefaultThreshold, for example, needs the 128 here changed as well. In the grey formula the
// weights add up to 1000, so white stays 255, and the 500 rounds to the nearest level: pure green
// (0, 255, 0) gives (149685 + 500) / 1000 = 150, where plain division would give 149.
const char kScaleHelp[] =
    R"(Usage: imagenh scale IN OUT (--size WxH | --percent P | --dpi [FROM:]TO) [options]
       imagenh scale IN... -o DIR (--size WxH | --percent P | --dpi [FROM:]TO) [options]

Scales every page of each image with the library's Scale: an axis that shrinks is
area-averaged, one that grows is interpolated. The resolution stored in the file follows
the scaling.

  --size WxH        new size in pixels; "Wx" or "xH" keeps the aspect ratio
  --percent P       new size as a percentage of the old one
  --dpi [FROM:]TO   from a scan at FROM dots per inch to one at TO (each 1 to
                    1000000); writes TO dpi; without FROM, from the resolution
                    stored in the file
  -o, --output DIR  write each output into DIR under its input's name
  -j, --jobs N      use N threads, for images at once and bands of a page
                    together (default: the number of processors)
      --format F    output format: png, tiff, jpeg, pnm, pbm, pgm or ppm (default: from the
                    output's extension, or the input's with -o)
      --force       replace an output that is one of the inputs
      --flatten     composite alpha and transparency over white (else refused)
      --mode M      color, gray (Rec. 601 luma: (299R + 587G + 114B + 500) / 1000)
                    or lineart (1-bit: white from the threshold up)
      --threshold N with --mode lineart: the grey level, 1-255, that is white (128)
      --compression C   TIFF: none, lzw, deflate, packbits, zstd, jpeg[:QUALITY] or g4
                    (default: deflate, and g4 for 1-bit pages); JPEG: jpeg[:QUALITY]
                    (quality 1-100, default 75)
      --compression-level N   0 (fastest) to 9 (smallest), for PNG and Deflate or
                    zstd TIFF
      --subsampling S   JPEG chroma: 420 (halved both ways, the default), 422 or 444
      --depth D     8 or 16 bits per sample for grey and RGB pages (JPEG needs 8)
      --limit-memory SIZE   refuse a page that needs more, with a copy made of it, and
                    an input read whole that is larger (512MiB, 2GiB; default: a
                    quarter of physical memory, or of ulimit -v if less, at most
                    2GiB)
  -v, --verbose     say what was done to each image
  -q, --quiet       no progress bar and no notes
)";

// The shared options are only named, so their description stays in one place, kScaleHelp. --size,
// --percent and --dpi are absent because RunMatch does not allow scaling, and RunPipeline then
// leaves them out of the options it parses. The default of --name is applied in RunPipeline, which
// takes the value of --device when --name is not given.
const char kMatchHelp[] = R"(Usage: imagenh match IN OUT --device KEY [--name DEVICE_NAME] [options]
       imagenh match IN... -o DIR --device KEY [--name DEVICE_NAME] [options]

Colour-matches RGB images from the device's scanner profile to its destination
profile, as the driver does: the settings of device KEY are read from
HKEY_LOCAL_MACHINE\Software\Quarnel\WIA\1.2\Devices\KEY; the source profile is the
first profile in the colour directory with the device's model signature; the
destination profile is the first profile of any class associated with DEVICE_NAME
(default: KEY), else "sRGB Color Space Profile.icm". The output embeds the destination
profile. Grey and black-and-white pages are written unchanged.

  --device KEY      the device's settings key
  --name NAME       the device's name for profile associations (default: KEY)
  -o, -j, --format, --force, --flatten, --mode, --threshold, --compression,
  --compression-level, --subsampling, --depth, --limit-memory, -v, -q   as for
  "imagenh scale"
)";

// The brackets around the size options are meant: RunPipeline insists on one of them for "scale"
// only, and "process" without any matches the image at its own size. --device has no brackets,
// since its absence is a usage error.
const char kProcessHelp[] =
    R"(Usage: imagenh process IN OUT [--size WxH | --percent P | --dpi [FROM:]TO]
                       --device KEY [--name DEVICE_NAME] [options]

Scales, then colour-matches, each image: the whole pipeline of the driver. The options
are those of "imagenh scale" and "imagenh match".
)";

// Raw text matters most here: in an ordinary literal the \n and \r of the last lines about import
// and export would turn into line breaks, and \xHH would not be a valid escape. The usage line
// that RunActions prints for a wrong number of operands comes from the action's `form`, not from
// this text, so a change to an action's operands has to be made in both places.
const char kSettingsHelp[] = R"(Usage: imagenh settings list KEY
       imagenh settings get KEY NAME
       imagenh settings set KEY NAME TYPE VALUE
       imagenh settings delete KEY [NAME]
       imagenh settings import [--dry-run] [--force] FILE.reg
       imagenh settings export KEY [FILE.reg]

Reads and changes the settings of device KEY, kept at
HKEY_LOCAL_MACHINE\Software\Quarnel\WIA\1.2\Devices\KEY (with --user, below
HKEY_CURRENT_USER). TYPE is sz (text), dword (a number, decimal or 0x hex), binary (hex
bytes, for example 51354e56 or 51,35,4e,56) or none (hex bytes, or nothing). An empty
NAME ("") is the key's default value, which list shows as (Default). delete without
NAME deletes the device's whole key; a missing key or value is an error.

import applies a Windows .reg file ("REGEDIT4" or "Windows Registry Editor Version
5.00") as a Windows installer would, all or nothing: the whole file is checked first (a
fault is refused with its line number), then every change is made in one registry
transaction, so a failure or a kill part-way leaves both hives as they were. The two
hives commit one after the other, the machine hive first: only a kill between the two
commits, or a user hive whose commit fails, leaves the machine hive's part in and the
user hive's out. Keys more than 512 levels deep, and deleting the device tree
(...\WIA\1.2\Devices) or a key above it, are refused; --force allows the deletion.
export writes the device's key as a REGEDIT4 file (to standard output without FILE);
a subkey named "", which no name reaches, is left out with a warning. Control
characters in names and texts are shown as \xHH by list; in quoted .reg text,
\n and \r stand for line breaks.

Text in the registry is Windows-1252. Names and texts on the command line, and what
list and get print, are UTF-8, converted. .reg files without a byte-order mark (REGEDIT4
as export writes it) are Windows-1252; UTF-16 files, and UTF-8 ones with the mark, are
converted. A character that Windows-1252 does not have is refused. export to a terminal
shows the file in UTF-8.

  --user     the user's settings instead of the machine's
  --dry-run  import: list what would be created, changed and deleted, and change nothing
  --force    import: allow deleting the device tree or a key above it
)";

// The two options at the end each name the action they belong to. RunActions can enforce such a
// pairing through its `limited` list, so an option opened to another action needs both that list
// and this text changed.
const char kProfilesHelp[] = R"(Usage: imagenh profiles list [--device DEVICE_NAME]
       imagenh profiles show FILE
       imagenh profiles install FILE [--force]
       imagenh profiles associate DEVICE_NAME PROFILE
       imagenh profiles dissociate DEVICE_NAME PROFILE

list shows the profiles of the colour directory: file, class, model signature and
description; with --device, the profiles associated with that device, in order, with class,
colour space and model (matching takes the first as the destination). show prints one
profile's header. install copies a valid profile into the colour directory; one already
there is replaced only with --force, and the default "sRGB Color Space Profile.icm" never.
associate and dissociate add and remove a profile (a file name in the colour directory) in
the device's associations; only a profile that can be an RGB destination is associated.

  --device NAME  with list: the device's associated profiles
  --force        with install: replace an installed profile of the same name
)";

} // namespace

// The comparison is exact, case included: "scale" finds its text, while "Scale" falls through to
// the tool's own help, as an empty name does. The pointer leads to a constant that lives as long
// as the program, so a caller may keep it and must not free it.
const char* HelpText(const std::string& command) {
    if (command == "scale")
        return kScaleHelp;
    if (command == "match")
        return kMatchHelp;
    if (command == "process")
        return kProcessHelp;
    if (command == "settings")
        return kSettingsHelp;
    if (command == "profiles")
        return kProfilesHelp;
    return kToolHelp;
}

int PrintHelp(const std::string& command) {
    // fputs takes the text as it is, so a percent sign added to a help text needs no doubling, as
    // it would with printf. It adds no line break either: the one that ends each text is the last.
    std::fputs(HelpText(command), stdout);
    // The status is 0 even if the write failed. The failure stays recorded in the stream's error
    // flag, which CloseStandardOutput reads before it settles the final status.
    return 0;
}

// Writes straight to standard error, without Console's lock and without clearing the bar, so it
// belongs before StartProgress. RunPipeline keeps to this by finishing its checks before it calls
// RunJobs.
int UsageError(const std::string& command, const std::string& why) {
    // The blank goes before the command in the first line and after it in the second, so an empty
    // command leaves no stray space: "scale" gives "imagenh scale: ..." and 'imagenh scale
    // --help', an empty one "imagenh: ..." and 'imagenh --help'. `why` may quote what the user
    // typed, so it is passed as an argument and never as the format.
    std::fprintf(stderr, "imagenh%s%s: %s\nTry 'imagenh %s%s--help' for more information.\n",
                 command.empty() ? "" : " ", command.c_str(), why.c_str(), command.c_str(),
                 command.empty() ? "" : " ");
    // The tool's help promises this number for a usage error, so scripts may depend on it.
    return 2;
}
