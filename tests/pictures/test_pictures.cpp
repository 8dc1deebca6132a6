// Geometry of the stored pictures and tiles, decoded from the committed arrays.
//
// Coordinates are those of the stored format: r is the stored row (the landscape column, left
// to right), p the pixel within it (the landscape row, top to bottom).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bits.h"
#include "pictures.h"

namespace {

static_assert(sizeof gImage_0 == 4000 && sizeof gImage_1 == 4000 && sizeof gImage_basemap == 4000);
static_assert(sizeof Num == 10 * 256 && sizeof gImage_numdot == 256);

struct View {
  const unsigned char* data;
  int rows;
  int row_bytes;
  bool black(int r, int p) const { return !bit_at(data, size_t(row_bytes), size_t(r), size_t(p)); }
};

constexpr View picture(const unsigned char* d) { return {d, 250, 16}; }
constexpr View tile(const unsigned char* d) { return {d, 32, 8}; }
View digit(int d) { return tile(Num + 256 * d); }

struct Box {
  int r0, r1, p0, p1;  // inclusive; empty when r1 < r0
  bool contains(int r, int p) const { return r >= r0 && r <= r1 && p >= p0 && p <= p1; }
  bool operator==(const Box&) const = default;
};

std::string str(Box b) {
  return "rows " + std::to_string(b.r0) + "-" + std::to_string(b.r1) + ", pixels " +
         std::to_string(b.p0) + "-" + std::to_string(b.p1);
}

Box whole(View v) { return {0, v.rows - 1, 0, v.row_bytes * 8 - 1}; }

// Empty inside out, as ::ink_box: r0 = region.r1 + 1, r1 = region.r0 - 1, and so for p.
Box ink_box(View v, Box region) {
  const InkBox b = ::ink_box(region.r0, region.p0, region.r1, region.p1,
                             [&](int r, int p) { return v.black(r, p); });
  return {b.left, b.right, b.top, b.bottom};
}

// A region cut out with a white frame of one pixel around it; labels components.
struct Grid {
  int w, h;
  std::vector<int> cell;  // 1 = black, 0 = white, then labels from 2 on
  Grid(View v, Box b) : w(b.r1 - b.r0 + 3), h(b.p1 - b.p0 + 3), cell(size_t(w) * h, 0) {
    for (int r = b.r0; r <= b.r1; ++r) {
      for (int p = b.p0; p <= b.p1; ++p) at(r - b.r0 + 1, p - b.p0 + 1) = v.black(r, p);
    }
  }
  int& at(int x, int y) { return cell[size_t(y) * w + x]; }
  // Labels the component of (x, y) whose cells equal `from`; returns its cells.
  std::vector<std::pair<int, int>> flood(int x, int y, int from, int label, bool eight) {
    std::vector<std::pair<int, int>> done, todo{{x, y}};
    at(x, y) = label;
    while (!todo.empty()) {
      auto [cx, cy] = todo.back();
      todo.pop_back();
      done.push_back({cx, cy});
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0) == (dy == 0) && !(eight && dx && dy)) continue;
          int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || at(nx, ny) != from) continue;
          at(nx, ny) = label;
          todo.push_back({nx, ny});
        }
      }
    }
    return done;
  }
};

struct Hole {
  double r, p;  // centroid, as a fraction of the region (0 = first row or pixel, 1 = last)
};

// Enclosed white areas (4-connected, as the 8-connected ink encloses them) of the region.
std::vector<Hole> holes(View v, Box b) {
  Grid g(v, b);
  g.flood(0, 0, 0, 2, false);
  std::vector<Hole> out;
  for (int x = 0; x < g.w; ++x) {
    for (int y = 0; y < g.h; ++y) {
      if (g.at(x, y) != 0) continue;
      auto cells = g.flood(x, y, 0, 3, false);
      double sx = 0, sy = 0;
      for (auto [cx, cy] : cells) sx += cx - 1, sy += cy - 1;
      out.push_back({sx / cells.size() / (b.r1 - b.r0), sy / cells.size() / (b.p1 - b.p0)});
    }
  }
  return out;  // ordered left to right by their first column
}

// ---- pictures --------------------------------------------------------------------------

struct Element {
  const char* label;
  View picture;
  Box box;
};

const Element kElements[] = {
    {"gImage_0 brand word", picture(gImage_0), {37, 211, 17, 43}},
    {"gImage_0 second line", picture(gImage_0), {31, 216, 61, 84}},
    {"gImage_0 third line", picture(gImage_0), {32, 207, 93, 111}},
    {"gImage_1 brand word", picture(gImage_1), {16, 227, 15, 41}},
    {"gImage_1 second line", picture(gImage_1), {17, 224, 62, 80}},
    {"gImage_1 third line", picture(gImage_1), {52, 192, 95, 113}},
    {"gImage_basemap brand word", picture(gImage_basemap), {60, 191, 4, 19}},
    {"gImage_basemap rounded rectangle", picture(gImage_basemap), {9, 239, 25, 104}},
    {"gImage_basemap caption", picture(gImage_basemap), {65, 188, 110, 123}},
};

TEST(Pictures, EachElementFillsExactlyItsBox) {
  for (const Element& e : kElements) {
    SCOPED_TRACE(e.label);
    EXPECT_EQ(str(ink_box(e.picture, e.box)), str(e.box));
  }
}

TEST(Pictures, NoInkOutsideTheElements) {
  const struct {
    const char* label;
    const unsigned char* data;
  } pictures[] = {
      {"gImage_0", gImage_0}, {"gImage_1", gImage_1}, {"gImage_basemap", gImage_basemap}};
  for (const auto &pic : pictures) {
    SCOPED_TRACE(pic.label);
    const unsigned char *data = pic.data;
    const View v = picture(data);
    int stray = 0;
    for (int r = 0; r < 250; ++r) {
      for (int p = 0; p < 128; ++p) {
        bool inside = std::any_of(
            std::begin(kElements), std::end(kElements),
            [&](const Element& e) { return e.picture.data == data && e.box.contains(r, p); });
        stray += !inside && v.black(r, p);
      }
    }
    EXPECT_EQ(stray, 0);
  }
}

TEST(Pictures, PaddingIsWhiteExceptTheBaseMapCaptionsLowestRows) {
  const struct {
    const char* label;
    const unsigned char* data;
  } cases[] = {{"gImage_0", gImage_0}, {"gImage_1", gImage_1}};
  for (auto [label, data] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(ink_box(picture(data), {0, 249, 122, 127}), (Box{250, -1, 128, 121}));
  }
  // The caption's descenders reach pixel 123, inside its rows; 124-127 stay white.
  Box pad = ink_box(picture(gImage_basemap), {0, 249, 122, 127});
  EXPECT_GE(pad.r0, 65);
  EXPECT_LE(pad.r1, 188);
  EXPECT_EQ(pad.p0, 122);
  EXPECT_EQ(pad.p1, 123);
}

// The frame is a closed line one pixel thick: every pixel of it touches both the white outside
// and the white inside, and the inside (where the windows go) holds no ink.
TEST(Pictures, BaseMapFrameIsAClosedOnePixelLineWithNothingInside) {
  const Box frame{9, 239, 25, 104};
  Grid g(picture(gImage_basemap), frame);
  g.flood(0, 0, 0, 2, false);  // outside
  ASSERT_EQ(g.at(g.w / 2, g.h / 2), 0) << "the frame is open";
  g.flood(g.w / 2, g.h / 2, 0, 3, false);  // inside
  int black = 0, thick = 0, unlabelled = 0;
  for (int x = 0; x < g.w; ++x) {
    for (int y = 0; y < g.h; ++y) {
      unlabelled += g.at(x, y) == 0;
      if (g.at(x, y) != 1) continue;
      ++black;
      bool out = false, in = false;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          out |= g.at(x + dx, y + dy) == 2;
          in |= g.at(x + dx, y + dy) == 3;
        }
      }
      thick += !(out && in);
    }
  }
  EXPECT_EQ(unlabelled, 0) << "white areas cut off inside the frame";
  EXPECT_EQ(thick, 0) << "frame pixels not between outside and inside";
  // Roughly the perimeter of a 231 x 80 box less what the rounded corners cut off.
  EXPECT_GT(black, 2 * (231 + 80) - 100);
}

// Upright and unmirrored: in "ZENTRAVOL" only R, A and O enclose white, they lie right of the
// word's first third, and the first of them, R's bowl, is in the upper half.
TEST(Pictures, BrandWordsReadUprightLeftToRight) {
  for (const Element& e : kElements) {
    if (std::string(e.label).find("brand word") == std::string::npos) continue;
    SCOPED_TRACE(e.label);
    std::vector<Hole> h = holes(e.picture, e.box);
    ASSERT_EQ(h.size(), 3u);
    std::sort(h.begin(), h.end(), [](Hole a, Hole b) { return a.r < b.r; });
    EXPECT_GT(h[0].r, 1.0 / 3);
    EXPECT_LT(h[0].p, 0.5);
  }
}

// The leading star is the line's first piece of ink, apart from the text: the five-pointed ones
// are filled, the four-pointed ones are outlines around one hole.
TEST(Pictures, LinesStartWithTheirStars) {
  const struct {
    const char* label;
    View picture;
    Box line;
    size_t holes;
  } cases[] = {
      {"gImage_0 second line", picture(gImage_0), {31, 216, 61, 84}, 0},
      {"gImage_0 third line", picture(gImage_0), {32, 207, 93, 111}, 0},
      {"gImage_1 second line", picture(gImage_1), {17, 224, 62, 80}, 1},
      {"gImage_1 third line", picture(gImage_1), {52, 192, 95, 113}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The star ends at the first all-white column after the line's start.
    int end = c.line.r0;
    while (ink_box(c.picture, {end, end, c.line.p0, c.line.p1}).r1 >= end) ++end;
    Box star = ink_box(c.picture, {c.line.r0, end - 1, c.line.p0, c.line.p1});
    int w = star.r1 - star.r0 + 1, h = star.p1 - star.p0 + 1;
    EXPECT_GE(w, 12);
    EXPECT_NEAR(w, h, 3) << "a star is about as wide as high";
    EXPECT_EQ(holes(c.picture, star).size(), c.holes);
  }
}

// ---- tiles -----------------------------------------------------------------------------

TEST(Tiles, DigitsLieWithinTheirArea) {
  for (int d = 0; d < 10; ++d) {
    SCOPED_TRACE("digit " + std::to_string(d));
    Box ink = ink_box(digit(d), whole(digit(d)));
    ASSERT_LE(ink.r0, ink.r1) << "empty tile";
    EXPECT_GE(ink.r0, 1);
    EXPECT_LE(ink.r1, 30);
    EXPECT_GE(ink.p0, 10);
    EXPECT_LE(ink.p1, 54);
    EXPECT_GE(ink.p1 - ink.p0, 40) << "digits are nearly the full height";
  }
}

// Enclosed areas tell the digits apart and show them upright and unmirrored: 6 has its loop
// below, 9 above, 4 its counter left of the stem.
TEST(Tiles, DigitsHaveTheirShapes) {
  const struct {
    int digit;
    size_t holes;
    double max_p, min_p, max_r;  // bounds on the first hole's centroid (fractions of the ink)
  } cases[] = {
      {0, 1, 1, 0, 1}, {1, 0, 1, 0, 1},   {2, 0, 1, 0, 1}, {3, 0, 1, 0, 1}, {4, 1, 1, 0, 0.5},
      {5, 0, 1, 0, 1}, {6, 1, 1, 0.5, 1}, {7, 0, 1, 0, 1}, {8, 2, 1, 0, 1}, {9, 1, 0.5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("digit " + std::to_string(c.digit));
    View v = digit(c.digit);
    std::vector<Hole> h = holes(v, ink_box(v, whole(v)));
    ASSERT_EQ(h.size(), c.holes);
    if (h.empty()) continue;
    EXPECT_LT(h[0].p, c.max_p);
    EXPECT_GT(h[0].p, c.min_p);
    EXPECT_LT(h[0].r, c.max_r);
  }
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) {
      EXPECT_FALSE(std::equal(Num + 256 * a, Num + 256 * (a + 1), Num + 256 * b))
          << a << " vs " << b;
    }
  }
}

// Two filled round dots and nothing else: each fills its box except the box's corners, and
// every column of a dot is one unbroken run.
TEST(Tiles, ColonIsTwoFilledRoundDots) {
  const View colon = tile(gImage_numdot);
  const struct {
    const char* label;
    Box box;
  } dots[] = {{"upper dot", {11, 19, 24, 31}}, {"lower dot", {11, 19, 47, 54}}};
  for (auto [label, box] : dots) {
    SCOPED_TRACE(label);
    EXPECT_EQ(str(ink_box(colon, box)), str(box));
    for (int r : {box.r0, box.r1}) {
      for (int p : {box.p0, box.p1}) EXPECT_FALSE(colon.black(r, p)) << "corner " << r << "," << p;
    }
    EXPECT_TRUE(holes(colon, box).empty());
    for (int r = box.r0; r <= box.r1; ++r) {
      Box col = ink_box(colon, {r, r, box.p0, box.p1});
      for (int p = col.p0; p <= col.p1; ++p) EXPECT_TRUE(colon.black(r, p)) << r << "," << p;
    }
  }
  int stray = 0;
  for (int r = 0; r < 32; ++r) {
    for (int p = 0; p < 64; ++p) {
      stray += colon.black(r, p) && !dots[0].box.contains(r, p) && !dots[1].box.contains(r, p);
    }
  }
  EXPECT_EQ(stray, 0);
}

}  // namespace
