// Comparing two run folders of the simulator.
#include "rundiff.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "epd213/picture.h"

namespace fs = std::filesystem;

namespace epdsim::tool {

namespace {

// Runs written before catch_up_bytes was split from link_bytes have the first seven columns.
constexpr const char *kOldHeader = "number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture";
// read_run compares the first line of refreshes.tsv with this text as a whole, so renaming or
// reordering a column here makes it refuse every list written with the earlier names.
constexpr const char *kHeader =
    "number\tmode\tstart_s\tduration_s\twindow\tlink_bytes\tpicture\tcatch_up_bytes";

// Colours of the marked picture: the glass of run B faded, pixels that differ in strong colour.
constexpr uint8_t kPaper[3] = {0xF4, 0xF4, 0xF0};
constexpr uint8_t kInk[3] = {0xA0, 0xA0, 0xA8};
constexpr uint8_t kInkAdded[3] = {0xD0, 0x10, 0x10};    // white in A, black in B
constexpr uint8_t kInkRemoved[3] = {0x10, 0x50, 0xE0};  // black in A, white in B
// Unchanged pixels near a change are tinted, so that a single changed pixel is easy to find.
constexpr uint8_t kPaperNear[3] = {0xF8, 0xC8, 0xC8};
constexpr uint8_t kInkNear[3] = {0xB0, 0x80, 0x80};
// A change at x = 10 tints x 7 to 13, and likewise in y: a square of 7 x 7 glass pixels, cut off
// at the edges of the glass.
constexpr int kNear = 3;  // glass pixels around a change that are tinted

// A line with n tabs gives n + 1 fields, and empty fields are kept: "a\t\tb" gives "a", "" and
// "b". An empty line gives one empty field, so read_run refuses a blank line by its field count.
std::vector<std::string> split_tabs(const std::string &line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

// False for an empty string, and for a sign, a blank or a decimal point. The cast matters because
// std::isdigit is undefined for a negative char.
bool all_digits(const std::string &s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Accepts "-" or exactly four runs of digits: "0,0,250,122" passes, while "1,2,3" (three parts)
// and "1,,3,4" (an empty part) fail. The numbers are not checked against the glass, since windows
// are only compared as text.
bool valid_window(const std::string &w) {
  if (w == "-") return true;
  int parts = 0;
  size_t from = 0;
  for (;;) {
    const size_t comma = w.find(',', from);
    if (!all_digits(w.substr(from, comma == std::string::npos ? std::string::npos : comma - from)))
      return false;
    ++parts;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts == 4;
}

// A picture name stays inside the run folder.
bool valid_picture(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

Error write_rgb_png(const std::string &path, int width, int height,
                    const std::vector<uint8_t> &rgb) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed without padding, so `rgb` must hold
  // exactly width * height * 3 bytes, top row first.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    Error e("cannot write " + quoted(path) + ": " + png.message);
    png_image_free(&png);
    return e;
  }
  return {};
}

// Run B's glass faded, with the pixels that differ from run A marked; `scale` pixels a pixel.
Error write_marked(const std::string &path, const GlassPicture &a, const GlassPicture &b,
                   int scale) {
  // The neighbourhoods are collected in a pass of their own, because a pixel can lie near a change
  // that comes later in row order. Both pictures must have the same size; diff_runs calls this
  // only then.
  std::vector<bool> near(b.white.size());
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const size_t i = static_cast<size_t>(y) * b.width + x;
      if (!a.differs(i, b)) continue;
      for (int ny = std::max(0, y - kNear); ny <= std::min(b.height - 1, y + kNear); ++ny)
        for (int nx = std::max(0, x - kNear); nx <= std::min(b.width - 1, x + kNear); ++nx)
          near[static_cast<size_t>(ny) * b.width + nx] = true;
    }
  const int width = b.width * scale;
  const int height = b.height * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint8_t *out = rgb.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer division maps a square of scale x scale output pixels to one glass pixel: at scale
      // 3, output columns 6 to 8 all read glass column 2.
      const size_t i = static_cast<size_t>(y / scale) * b.width + x / scale;
      const bool wa = a.white[i];
      const bool wb = b.white[i] && !b.is_red(i);
      // The first matching case wins: a changed pixel, then one near a change, then the rest.
      // Among changed pixels, black to white takes kInkRemoved and white to black kInkAdded. With
      // red stored as not white, red to black also takes kInkRemoved, and black to red falls
      // through to kInkAdded.
      const uint8_t *c = a.differs(i, b) ? (wb || (!wa && a.is_red(i)) ? kInkRemoved : kInkAdded)
                         : near[i]       ? (wb ? kPaperNear : kInkNear)
                                         : (wb ? kPaper : kInk);
      *out++ = c[0];
      *out++ = c[1];
      *out++ = c[2];
    }
  return write_rgb_png(path, width, height, rgb);
}

// Whether `name` is NNNN-diff.png: a marked picture an earlier comparison left.
bool is_marked_name(const std::string &name) {
  const std::string suffix = "-diff.png";
  // The length test has to come first: for a shorter name the unsigned subtraction below would
  // wrap round. It also refuses a bare "-diff.png". The digits may be more than four, as %04d
  // writes refresh 12345 as 12345-diff.png.
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         all_digits(name.substr(0, name.size() - suffix.size()));
}

std::string both(const std::string &a, const std::string &b) { return a == b ? a : a + " | " + b; }

// The widths are minimums, so a longer field pushes the later columns to the right instead of
// being shortened. Trailing blanks left by an empty last field are removed.
std::string row(const std::string &number, const std::string &mode, const std::string &window,
                const std::string &pixels, const std::string &picture) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%-8s %-20s %-28s %-17s %s", number.c_str(), mode.c_str(),
                window.c_str(), pixels.c_str(), picture.c_str());
  std::string line = buf;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

// Reads strictly: the first malformed line ends the reading with an error, and no partial list is
// returned. A list with only its header is valid and gives an empty vector.
Result<std::vector<RunRefresh>> read_run(const std::string &dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  if (!fs::exists(status)) return Error("cannot read run " + quoted(dir) + ": no such folder");
  if (!fs::is_directory(status)) return Error(quoted(dir) + " is not a folder");
  const fs::path list = fs::path(dir) / "refreshes.tsv";
  std::ifstream in(list);
  if (!in) return Error(quoted(dir) + " is not a run folder (no readable refreshes.tsv)");
  std::string line;
  if (!std::getline(in, line) || (line != kHeader && line != kOldHeader))
    return Error(quoted(list.string()) +
                 " is not a list of refreshes (its first line is not the header)");
  // The header fixes the column count for the whole file, so a line with eight fields under the
  // old header is refused.
  const int columns = line == kHeader ? 8 : 7;
  std::vector<RunRefresh> refreshes;
  int line_number = 1;
  while (std::getline(in, line)) {
    ++line_number;
    const auto bad = [&](const std::string &why) {
      return Error(quoted(list.string()) + " line " + std::to_string(line_number) + ": " + why);
    };
    const std::vector<std::string> f = split_tabs(line);
    if (static_cast<int>(f.size()) != columns)
      return bad(std::to_string(f.size()) + " fields, expected " + std::to_string(columns));
    const int expected = static_cast<int>(refreshes.size()) + 1;
    // The order of these tests matters: std::stoi throws on text that is no number or is too
    // large, so digits and length are checked first. Nine digits fit a 32-bit int. Numbers must
    // run 1, 2, 3 without gaps or repeats, which lets diff_runs pair the two runs by index.
    if (!all_digits(f[0]) || f[0].size() > 9 || std::stoi(f[0]) != expected)
      return bad("refresh number " + quoted(f[0]) + ", expected " + std::to_string(expected));
    if (f[1].empty()) return bad("no mode");
    if (!valid_window(f[4])) return bad("window " + quoted(f[4]) + " is not x,y,w,h or -");
    if (!valid_picture(f[6])) return bad("picture " + quoted(f[6]) + " is not a file name");
    refreshes.push_back({expected, f[1], f[4], f[6]});
  }
  return refreshes;
}

// Reads the file twice: load_png gives black and white, then libpng is asked for the colours to
// find red. Only a failure of the first reading is an error; if the second fails or does not
// apply, `red` stays empty and is_red answers false.
Result<GlassPicture> read_glass(const std::string &path) {
  epd213::PictureOptions own_size;
  own_size.fit_width = own_size.fit_height = 0;
  own_size.dither = epd213::Dither::threshold;
  const epd213::Result<epd213::Bitmap> bitmap = epd213::load_png(path.c_str(), own_size);
  if (!bitmap.ok()) return Error(bitmap.error().message());
  const epd213::Bitmap &b = bitmap.value();
  GlassPicture glass;
  glass.width = b.width;
  glass.height = b.height;
  glass.white.resize(static_cast<size_t>(b.width) * b.height);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      glass.white[static_cast<size_t>(y) * b.width + x] = !b.black(x, y);
  // A tri-colour glass's raw picture has a palette with red: its red pixels.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) &&
      (png.format & PNG_FORMAT_FLAG_COLORMAP) && (png.format & PNG_FORMAT_FLAG_COLOR) &&
      static_cast<int>(png.width) == b.width && static_cast<int>(png.height) == b.height) {
    // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE computes from it:
    // RGB takes 3 bytes a pixel, 91500 for 250 x 122. libpng then resolves the palette while
    // reading.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
      glass.red.resize(glass.white.size());
      // Red means a strong first channel and two weak ones: (200, 0, 0) counts, while white (255,
      // 255, 255) and black do not.
      for (size_t i = 0; i < glass.red.size(); ++i)
        glass.red[i] = rgb[3 * i] >= 128 && rgb[3 * i + 1] < 128 && rgb[3 * i + 2] < 128;
    }
  }
  // Needed when the header was read but the pixels were not, as for a file without a palette:
  // libpng still holds its reading state then.
  png_image_free(&png);
  return glass;
}

// Trailing slashes go first, so "runs/b/" gives "runs/b-diff" beside the run and not
// "runs/b/-diff" inside it. A lone "/" is kept.
std::string default_out_dir(const std::string &run_b) {
  std::string base = run_b;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "-diff";
}

// Both lists are read before the output folder is touched, so a malformed list leaves earlier
// marked pictures in place. The table is gathered in memory and reaches `out` only at the end; an
// error halfway prints nothing, though marked pictures already written stay.
Result<DiffStatus> diff_runs(const DiffOptions &options, std::ostream &out) {
  const auto a = read_run(options.run_a);
  if (!a.ok()) return a.error();
  const auto b = read_run(options.run_b);
  if (!b.ok()) return b.error();
  const std::string out_dir =
      options.out_dir.empty() ? default_out_dir(options.run_b) : options.out_dir;

  // Marked pictures of an earlier comparison would pass for this one's.
  std::error_code ec;
  if (fs::is_directory(out_dir, ec))
    for (const auto &entry : fs::directory_iterator(out_dir, ec))
      if (is_marked_name(entry.path().filename().string())) fs::remove(entry.path(), ec);

  std::ostringstream table;
  int differing = 0;
  // Counts the row and puts the column titles before the first one, so equal runs print no table
  // at all.
  const auto add_row = [&](const std::string &number, const std::string &mode,
                           const std::string &window, const std::string &pixels,
                           const std::string &picture) {
    if (differing++ == 0)
      table << row("refresh", "mode (A | B)", "window (A | B)", "pixels differing",
                   "marked picture");
    table << row(number, mode, window, pixels, picture);
  };
  const size_t common = std::min(a->size(), b->size());
  for (size_t i = 0; i < common; ++i) {
    const RunRefresh &ra = (*a)[i];
    const RunRefresh &rb = (*b)[i];
    const std::string pa = (fs::path(options.run_a) / "raw" / ra.picture).string();
    const std::string pb = (fs::path(options.run_b) / "raw" / rb.picture).string();
    const auto ga = read_glass(pa);
    if (!ga.ok()) return ga.error();
    const auto gb = read_glass(pb);
    if (!gb.ok()) return gb.error();

    std::string pixels;
    // differs() indexes both pictures with the same i, so pixels are compared only when width and
    // height agree.
    const bool same_size = ga->width == gb->width && ga->height == gb->height;
    size_t changed = 0;
    if (same_size) {
      for (size_t p = 0; p < ga->white.size(); ++p) changed += ga->differs(p, *gb);
      pixels = std::to_string(changed);
    } else {
      pixels = "size " + std::to_string(ga->width) + "x" + std::to_string(ga->height) + " | " +
               std::to_string(gb->width) + "x" + std::to_string(gb->height);
    }
    if (same_size && changed == 0 && ra.mode == rb.mode && ra.window == rb.window) continue;

    std::string marked = "-";
    // A refresh whose mode or window alone differs also gets a picture, with no pixel marked.
    // Pictures of different sizes get "-" instead.
    if (same_size) {
      // Made only when a picture is due, so equal runs create no folder. A failure here is not
      // checked; it shows when write_marked cannot write its file.
      fs::create_directories(out_dir, ec);
      char name[32];
      std::snprintf(name, sizeof name, "%04d-diff.png", ra.number);
      marked = (fs::path(out_dir) / name).string();
      if (Error e = write_marked(marked, *ga, *gb, options.scale); !e.ok()) return e;
    }
    add_row(std::to_string(ra.number), both(ra.mode, rb.mode), both(ra.window, rb.window), pixels,
            marked);
  }
  // Only the longer run still has refreshes here. With 5 in A and 3 in B, refreshes 4 and 5 are
  // listed as "only in A", and their pictures are not read.
  for (size_t i = common; i < std::max(a->size(), b->size()); ++i) {
    const bool in_a = i < a->size();
    const RunRefresh &r = in_a ? (*a)[i] : (*b)[i];
    add_row(std::to_string(r.number), in_a ? r.mode + " | none" : "none | " + r.mode,
            in_a ? r.window + " | none" : "none | " + r.window, "-",
            in_a ? "only in A" : "only in B");
  }
  const size_t total = std::max(a->size(), b->size());
  // Two runs without refreshes also end here, as "equal: 0 refreshes".
  if (differing == 0) {
    out << table.str() << "equal: " << total << (total == 1 ? " refresh" : " refreshes")
        << " with the same modes, windows and glass pixels\n";
    return DiffStatus::equal;
  }
  out << table.str() << differing << " of " << total
      << (total == 1 ? " refresh differs" : " refreshes differ") << " (A: " << options.run_a
      << ", B: " << options.run_b << ")\n";
  return DiffStatus::differ;
}

}  // namespace epdsim::tool
