/*
 * Turns shapes, pictures and text into vertices, indices and draw commands appended to a
 * UiDrawList. Begin comes first, since the drawing methods use the list and atlas it stores. A
 * shape passes through Outline, which leaves its geometry in scratch vectors, and then goes out
 * through Finish, either whole or cut by EmitClipped. Text is broken into lines by the atlas and
 * goes out as one Quad per visible glyph. Both call UseTexture before adding geometry, because
 * indices are counted on the last command.
 */
#include "engine/ui/UiPainter.h"

#include "engine/ui/Utf8.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Vertices sit this far inside and outside the true outline, so alpha falls from 1 to 0 across one
// pixel centred on it.
constexpr float Rim = 0.5f; // half the width of the soft edge, in pixels
// Room for one clipped triangle: 3 corners plus one for each of at most 2 planes is 5.
constexpr int MaxClipped = 16;

} // namespace

// Keeps pointers to both arguments, so they must outlive the drawing. The list is appended to, not
// cleared, and a clip left from earlier drawing is dropped.
void UiPainter::Begin(UiDrawList& list, FontAtlas& atlas) {
    list_ = &list;
    atlas_ = &atlas;
    SetClip(nullptr);
}

// Segments for a quarter circle. Radius 8 has an arc of 12.57 pixels, a third of that is 4.19, so
// it gets 5.
int UiPainter::ArcSegments(float radius) {
    // About three pixels of arc per segment.
    return std::clamp(static_cast<int>(std::ceil(radius * Math::Pi * 0.5f / 3.0f)), 2, MaxSegments);
}

// Copies the rectangle and adds no command; the new clip takes effect at the next UseTexture.
void UiPainter::SetClip(const UiRect* clip) {
    clip_ = clip != nullptr;
    clipRect_ = clip ? Vec4{clip->X, clip->Y, clip->Width, clip->Height} : Vec4{0, 0, 0, 0};
}

// Makes the last command match the texture and the current clip. Only the last one is a candidate:
// joining an earlier command would change the order in which overlapping shapes are drawn.
void UiPainter::UseTexture(const Texture* texture) {
    auto& commands = list_->Commands;
    if (!commands.empty()) {
        const UiDrawCommand& last = commands.back();
        if (last.TextureData == texture && last.Clip == clip_ && (!clip_ || last.ClipRect == clipRect_)) return;
        // A command that got nothing takes the new texture and clip instead of leaving an empty one.
        if (last.IndexCount == 0) commands.pop_back();
    }
    UiDrawCommand c;
    c.TextureData = texture;
    // The run starts at the current end of the indices. A popped command had none, so runs stay
    // contiguous.
    c.FirstIndex = static_cast<std::uint32_t>(list_->Indices.size());
    c.Clip = clip_;
    c.ClipRect = clipRect_;
    commands.push_back(c);
}

// Corners go anticlockwise from the bottom left and form two triangles sharing the diagonal 0-2.
// Needs a command in the list already, so UseTexture comes first.
void UiPainter::Quad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, std::uint32_t color) {
    auto base = static_cast<std::uint32_t>(list_->Vertices.size());
    list_->Vertices.push_back({{min.x, min.y}, {uvMin.x, uvMin.y}, color});
    list_->Vertices.push_back({{max.x, min.y}, {uvMax.x, uvMin.y}, color});
    list_->Vertices.push_back({{max.x, max.y}, {uvMax.x, uvMax.y}, color});
    list_->Vertices.push_back({{min.x, max.y}, {uvMin.x, uvMax.y}, color});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        list_->Indices.push_back(base + i);
    list_->Commands.back().IndexCount += 6;
}

// Unit directions from straight down to straight right, both ends included, computed once per
// segment count. Two segments give three points, at -90, -45 and 0 degrees.
const std::vector<Vec2>& UiPainter::QuarterArc(int segments) {
    std::vector<Vec2>& arc = arcs_[static_cast<std::size_t>(std::clamp(segments, 1, MaxSegments))];
    if (arc.empty())
        for (int i = 0; i <= segments; ++i) {
            float a = (-90.0f + 90.0f * static_cast<float>(i) / static_cast<float>(segments)) * Math::Deg2Rad;
            arc.push_back({std::cos(a), std::sin(a)});
        }
    return arc;
}

// Rebuilds vertices_ and triangles_ for one shape, with positions in screen pixels and an alpha
// per vertex. Colours and texture coordinates are added later by Finish.
void UiPainter::Outline(const UiRect& r, const UiShape& shape) {
    vertices_.clear();
    triangles_.clear();
    ring_.clear();
    const Vec2 center{r.X + r.Width * 0.5f, r.Y + r.Height * 0.5f};
    const Vec2 half{r.Width * 0.5f, r.Height * 0.5f};
    ImageShape kind = shape.Kind;
    // Corners cannot overlap: a 100 by 20 rectangle asking for radius 30 gets 10, which makes its
    // short ends half circles.
    float radius = std::min({shape.CornerRadius, half.x, half.y});
    if (kind == ImageShape::RoundedRectangle && radius < 1) kind = ImageShape::Rectangle;

    // Plain rectangles get no soft rim: four solid corners and two triangles.
    if (kind == ImageShape::Rectangle) {
        for (Vec2 p : {Vec2{r.X, r.Y}, Vec2{r.X + r.Width, r.Y}, Vec2{r.X + r.Width, r.Y + r.Height},
                       Vec2{r.X, r.Y + r.Height}})
            vertices_.push_back({p, 1});
        triangles_.insert(triangles_.end(), {0, 1, 2, 0, 2, 3});
        return;
    }

    // The outline as points with their outward directions (two entries each in ring_), anticlockwise.
    auto arc = [&](Vec2 corner, float radiusX, float radiusY, int quarter, int segments) {
        for (Vec2 d : QuarterArc(segments)) {
            // Quarter 0 runs from straight down to straight right; each next one is turned by 90 degrees.
            Vec2 dir = quarter == 0   ? d
                       : quarter == 1 ? Vec2{-d.y, d.x}
                       : quarter == 2 ? -d
                                      : Vec2{d.y, -d.x};
            // The direction stays unit length beside the scaled point, so the rim can be offset in
            // whole-pixel units whatever the radii.
            ring_.push_back(corner + dir * Vec2{radiusX, radiusY});
            ring_.push_back(dir);
        }
    };
    float thickness = 0;
    if (kind == ImageShape::RoundedRectangle) {
        int segments = ArcSegments(radius);
        // Corners follow anticlockwise from the bottom right. The straight sides need no points of
        // their own: they join the end of one arc to the start of the next.
        arc({r.X + r.Width - radius, r.Y + radius}, radius, radius, 0, segments);
        arc({r.X + r.Width - radius, r.Y + r.Height - radius}, radius, radius, 1, segments);
        arc({r.X + radius, r.Y + r.Height - radius}, radius, radius, 2, segments);
        arc({r.X + radius, r.Y + radius}, radius, radius, 3, segments);
    } else {
        int quarter = std::max(3, ArcSegments(std::max(half.x, half.y)));
        // One point per step all round; the quarters' shared ends are dropped below.
        for (int q = 0; q < 4; ++q) {
            arc(center, half.x, half.y, q, quarter);
            // Two entries are one point. With 3 segments a quarter keeps 3 of its 4 points, giving
            // 12 distinct points all round.
            ring_.resize(ring_.size() - 2);
        }
        thickness =
            kind == ImageShape::Ring ? std::clamp(shape.RingThickness, 1.0f, std::min(half.x, half.y)) : 0;
        if (thickness >= std::min(half.x, half.y)) thickness = 0; // a ring with no hole is a disc
    }

    const auto n = static_cast<std::uint32_t>(ring_.size() / 2);
    if (thickness <= 0) {
        // Solid inside edge, then the transparent outside edge.
        for (std::uint32_t i = 0; i < n; ++i)
            vertices_.push_back({ring_[2 * i] - ring_[2 * i + 1] * Rim, 1});
        // Outside vertex n + i is the partner of inside vertex i; the rim triangles below rely on
        // this.
        for (std::uint32_t i = 0; i < n; ++i)
            vertices_.push_back({ring_[2 * i] + ring_[2 * i + 1] * Rim, 0});
        // A fan from vertex 0 covers the inside only because these outlines are convex.
        for (std::uint32_t i = 1; i + 1 < n; ++i)
            triangles_.insert(triangles_.end(), {0, i, i + 1});
        // The modulo closes the loop: with n = 12, i = 11 pairs with j = 0 and gives triangles 11,
        // 0, 12 and 11, 12, 23.
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t j = (i + 1) % n;
            triangles_.insert(triangles_.end(), {i, j, n + j, i, n + j, n + i});
        }
        return;
    }
    // A ring: four loops from the outside in (clear, solid, solid, clear), joined by three bands.
    const float offsets[4] = {Rim, -Rim, -thickness + Rim, -thickness - Rim};
    const float alphas[4] = {0, 1, 1, 0};
    // With a half size of 20 and a thickness of 5 the loops have radii 20.5, 19.5, 15.5 and 14.5.
    for (int loop = 0; loop < 4; ++loop)
        for (std::uint32_t i = 0; i < n; ++i) {
            Vec2 dir = ring_[2 * i + 1];
            vertices_.push_back({center + dir * (half + offsets[loop]), alphas[loop]});
        }
    // Loop k starts at vertex k * n, so each band joins neighbouring loops: outer fade, solid
    // body, inner fade.
    for (std::uint32_t band = 0; band < 3; ++band)
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t j = (i + 1) % n, a = band * n, b = (band + 1) * n;
            triangles_.insert(triangles_.end(), {a + i, a + j, b + j, a + i, b + j, b + i});
        }
}

// Without a picture the shape samples the atlas's white patch, so it can share a command with
// text. A null fill, or an amount of 1 or more, draws it whole. Shapes that would not show return
// before UseTexture and leave no command.
void UiPainter::Shape(const UiRect& rect, const UiShape& shape, Vec4 color, const Texture* picture,
                      const UiFill* fill) {
    if (rect.Width <= 0 || rect.Height <= 0 || color.a <= 0) return;
    if (fill && fill->Amount <= 0) return;
    Outline(rect, shape);
    // Finish reads these fields, so they are set before any vertex goes out. The white UV is read
    // for each shape because it moves when the atlas grows.
    rect_ = rect;
    color_ = color;
    solid_ = PackColor(color);
    white_ = atlas_->WhiteUv();
    picture_ = picture;
    UseTexture(picture ? picture : atlas_->AtlasTexturePtr());
    if (!fill || fill->Amount >= 1) {
        auto base = static_cast<std::uint32_t>(list_->Vertices.size());
        for (const Vertex& v : vertices_)
            list_->Vertices.push_back(Finish(v));
        for (std::uint32_t i : triangles_)
            list_->Indices.push_back(base + i);
        list_->Commands.back().IndexCount += static_cast<std::uint32_t>(triangles_.size());
        return;
    }

    // The part that shows, as one or two convex pieces, each the intersection of half-planes.
    HalfPlane planes[2][2];
    int counts[2] = {0, 0};
    int pieces = 1;
    const float a = fill->Amount;
    if (fill->Method == FillMethod::Horizontal) {
        // Normals point to the side that is kept. With X = 10, Width = 200 and an amount of 0.25,
        // everything left of x = 60 stays.
        planes[0][0] = {{rect.X + rect.Width * a, 0}, {-1, 0}};
        counts[0] = 1;
    } else if (fill->Method == FillMethod::Vertical) {
        planes[0][0] = {{0, rect.Y + rect.Height * a}, {0, -1}};
        counts[0] = 1;
    } else {
        // Clockwise from the top, angle t points along (sin t, cos t). Up to half a turn the piece is
        // right of the centre line and anticlockwise of the end ray; beyond, the right half shows whole
        // and the left half up to the end ray.
        const Vec2 c{rect.X + rect.Width * 0.5f, rect.Y + rect.Height * 0.5f};
        const float t = a * 2 * Math::Pi;
        // At an amount of 0.25 the end normal is (0, 1), which together with the right half leaves
        // the upper right quarter.
        const HalfPlane right{c, {1, 0}}, left{c, {-1, 0}}, end{c, {-std::cos(t), std::sin(t)}};
        if (a <= 0.5f) {
            planes[0][0] = right, planes[0][1] = end, counts[0] = 2;
        } else {
            // More than half a turn is not convex, so one set of planes cannot describe it. At
            // 0.75 the second piece is the lower left quarter.
            planes[0][0] = right, counts[0] = 1;
            planes[1][0] = left, planes[1][1] = end, counts[1] = 2;
            pieces = 2;
        }
    }
    // Rim triangles are cut like the others, with their alpha interpolated, so the soft edge
    // continues up to the cut.
    for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
        const Vertex triangle[3] = {vertices_[triangles_[i]], vertices_[triangles_[i + 1]],
                                    vertices_[triangles_[i + 2]]};
        for (int p = 0; p < pieces; ++p)
            EmitClipped(triangle, planes[p], counts[p]);
    }
}

// Adds colour and UV to an outline vertex. A picture is stretched over the rectangle, so rim
// vertices just outside it get coordinates slightly beyond 0 to 1.
UiVertex UiPainter::Finish(const Vertex& v) const {
    Vec2 uv = picture_ ? Vec2{(v.Position.x - rect_.X) / rect_.Width, (v.Position.y - rect_.Y) / rect_.Height}
                       : white_;
    // Outline gives only alphas 0 and 1, which reuse the packed colour; values between come from
    // clipping. The clear edge keeps its red, green and blue, so only alpha fades.
    std::uint32_t color = v.Alpha >= 1   ? solid_
                          : v.Alpha <= 0 ? solid_ & 0x00FFFFFFu
                                         : PackColor({color_.r, color_.g, color_.b, color_.a * v.Alpha});
    return {v.Position, uv, color};
}

void UiPainter::EmitClipped(const Vertex* triangle, const HalfPlane* planes, int planeCount) {
    // Sutherland-Hodgman: each plane adds at most one corner to the polygon.
    Vertex buffers[2][MaxClipped];
    int count = 3;
    std::copy(triangle, triangle + 3, buffers[0]);
    int from = 0;
    for (int p = 0; p < planeCount && count >= 3; ++p) {
        const HalfPlane& plane = planes[p];
        const Vertex* in = buffers[from];
        Vertex* out = buffers[1 - from];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const Vertex& a = in[i];
            const Vertex& b = in[(i + 1) % count];
            // Signed distances from the plane; zero or more counts as inside.
            float da = glm::dot(a.Position - plane.Origin, plane.Normal);
            float db = glm::dot(b.Position - plane.Origin, plane.Normal);
            if (da >= 0) out[n++] = a;
            if ((da >= 0) != (db >= 0)) {
                // The signs differ here, so the divisor is not zero. Distances 3 and -1 put the
                // new corner 0.75 of the way from a to b.
                float t = da / (da - db);
                out[n++] = {a.Position + (b.Position - a.Position) * t, a.Alpha + (b.Alpha - a.Alpha) * t};
            }
        }
        count = n;
        from = 1 - from;
    }
    if (count < 3) return;
    auto base = static_cast<std::uint32_t>(list_->Vertices.size());
    for (int i = 0; i < count; ++i)
        list_->Vertices.push_back(Finish(buffers[from][i]));
    // The clipped polygon is still convex, so a fan fills it: 5 corners make 3 triangles, or 9
    // indices.
    for (int i = 1; i + 1 < count; ++i)
        for (int k : {0, i, i + 1})
            list_->Indices.push_back(base + static_cast<std::uint32_t>(k));
    list_->Commands.back().IndexCount += static_cast<std::uint32_t>(3 * (count - 2));
}

// Empty text still goes on when a caret is wanted: BreakLines then yields one empty line, which
// places the caret.
void UiPainter::Text(const UiRect& rect, std::string_view text, const UiTextStyle& style, Vec4 color) {
    if (color.a <= 0 || (text.empty() && !style.Caret) || !atlas_->Available()) return;
    const int size = std::max(1, style.PixelSize);
    atlas_->BreakLines(text, size, style.Bold, style.Wrap ? rect.Width : 0, lines_);
    const FontMetrics metrics = atlas_->Metrics(size, style.Bold);
    const float total = metrics.LineHeight * static_cast<float>(lines_.size());
    // Relies on the alignment values running row by row from the upper left: 5 gives column 2 and
    // row 1, middle right.
    const int column = static_cast<int>(style.Alignment) % 3; // left, centre, right
    const int row = static_cast<int>(style.Alignment) / 3;    // upper, middle, lower
    // Y points up, so this is the upper edge of the text block. With Y = 100, Height = 60 and a
    // total of 40 it is 160, 150 or 140.
    float top = row == 0   ? rect.Y + rect.Height
                : row == 1 ? rect.Y + (rect.Height + total) * 0.5f
                           : rect.Y + total;

    UseTexture(atlas_->AtlasTexturePtr());
    const std::uint32_t packed = PackColor(color);
    // Declared outside the loop because the caret uses the values left by the last line.
    float penX = 0, baseline = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TextLine& line = lines_[i];
        float x = column == 0   ? rect.X
                  : column == 1 ? rect.X + (rect.Width - line.Width) * 0.5f
                                : rect.X + rect.Width - line.Width;
        // Whole pixels, so glyphs land texel for pixel.
        penX = std::round(x);
        baseline = std::round(top - metrics.Ascent - metrics.LineHeight * static_cast<float>(i));
        char32_t previous = 0;
        for (std::size_t pos = line.Begin; pos < line.End;) {
            char32_t cp = Utf8::Next(text, pos);
            const GlyphInfo* g = atlas_->Glyph(cp, size, style.Bold);
            if (!g) continue;
            if (previous) penX += atlas_->Kerning(previous, cp, size, style.Bold);
            previous = cp;
            if (g->Size.x > 0) {
                // Only the drawn position is rounded; penX keeps its fraction, so rounding errors
                // do not add up along the line.
                Vec2 min{std::round(penX) + g->Offset.x, baseline + g->Offset.y};
                Quad(min, min + g->Size, g->UvMin, g->UvMax, packed);
            }
            penX += g->Advance;
        }
    }
    if (style.Caret) {
        // The width grows with the text but is at least one pixel: size 32 gives 2.
        float width = std::max(1.0f, std::round(static_cast<float>(size) / 16.0f));
        Vec2 min{std::round(penX) + 1, baseline - metrics.Descent};
        Quad(min, {min.x + width, baseline + metrics.Ascent}, atlas_->WhiteUv(), atlas_->WhiteUv(), packed);
    }
}

} // namespace engine
