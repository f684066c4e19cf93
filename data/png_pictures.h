#pragma once
// What the programs that draw pictures at build time share: their one
// argument and the PNG writer.
#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>

// The output directory from the command line; null after a usage message.
inline const char* output_directory(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return nullptr;
    }
    return argv[1];
}

// One picture, drawn by a callback on a transparent ARGB surface and written
// as a PNG file. Says on standard error why the file could not be written.
inline bool draw_png(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
        return false;
    }
    return true;
}
