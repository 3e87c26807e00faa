/* The page jobs of the benchmark in libvips, one pipeline each, on libvips' own threads
 * (VIPS_CONCURRENCY sets how many):
 *   process: resize to half (linear), colour-transform, save as uncompressed TIFF;
 *   match:   colour-transform at full size, save as uncompressed TIFF.
 * The transform goes from the scanner's profile to the destination profile, relative
 * colorimetric, to 8 or 16 bits. With "synced" the file is synced to its disk once saved,
 * as imagenh syncs what it writes before it replaces a file.
 * Usage: vips_page process|match IN.tif OUT.tif SOURCE.icc DESTINATION.icc 8|16 [synced] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vips/vips.h>

int main(int argc, char** argv) {
    if (argc < 7 || argc > 8 ||
        (strcmp(argv[1], "process") != 0 && strcmp(argv[1], "match") != 0) ||
        (strcmp(argv[6], "8") != 0 && strcmp(argv[6], "16") != 0) ||
        (argc == 8 && strcmp(argv[7], "synced") != 0)) {
        fprintf(stderr, "usage: vips_page process|match IN.tif OUT.tif SOURCE.icc DESTINATION.icc "
                        "8|16 [synced]\n");
        return 2;
    }
    if (VIPS_INIT(argv[0]))
        vips_error_exit(NULL);
    int scale = strcmp(argv[1], "process") == 0;
    VipsImage* in = vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_SEQUENTIAL, NULL);
    VipsImage* scaled = NULL;
    VipsImage* matched = NULL;
    int failed = in == NULL;
    if (!failed && scale)
        failed = vips_resize(in, &scaled, 0.5, "kernel", VIPS_KERNEL_LINEAR, NULL);
    if (!failed)
        failed = vips_icc_transform(scale ? scaled : in, &matched, argv[5], "input_profile",
                                    argv[4], "intent", VIPS_INTENT_RELATIVE, "depth", atoi(argv[6]),
                                    "embedded", FALSE, NULL);
    if (!failed)
        failed = vips_tiffsave(matched, argv[3], "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE,
                               NULL);
    if (matched)
        g_object_unref(matched);
    if (scaled)
        g_object_unref(scaled);
    if (in)
        g_object_unref(in);
    if (!failed && argc == 8) {
        int out = open(argv[3], O_RDONLY);
        failed = out < 0 || fsync(out) != 0;
        if (out >= 0)
            close(out);
        if (failed) {
            perror(argv[3]);
            return 1;
        }
    }
    if (failed)
        vips_error_exit("vips_page");
    vips_shutdown();
    return 0;
}
