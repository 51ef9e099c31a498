// Turns UI shapes and text into triangles of a UiDrawList, joining consecutive pieces that share a
// texture into one draw command. Untextured shapes and text sample the font atlas.
#pragma once

#include "engine/ui/DrawList.h"
#include "engine/ui/FontAtlas.h"
#include "engine/ui/Widgets.h"

#include <array>
#include <string_view>
#include <vector>

namespace engine {

// The part of a filled image that shows.
struct UiFill {
    FillMethod Method = FillMethod::Horizontal;
    float Amount = 1;
};

struct UiShape {
    ImageShape Kind = ImageShape::Rectangle;
    float CornerRadius = 0;  // pixels
    float RingThickness = 0; // pixels
};

struct UiTextStyle {
    int PixelSize = 16;
    bool Bold = false;
    TextAnchor Alignment = TextAnchor::MiddleCenter;
    bool Wrap = true;
    bool Caret = false; // a bar after the last character, for a focused text field
};

class UiPainter {
public:
    // Starts writing at the end of `list`.
    void Begin(UiDrawList& list, FontAtlas& atlas);

    // What follows is cut to `clip` (screen pixels), or not cut when it is null.
    void SetClip(const UiRect* clip);

    // A shape filling `rect`, tinted by `color`. With a picture the shape is cut out of the picture
    // stretched over the rectangle; with a fill only that part shows. Curved edges get a one-pixel
    // soft rim.
    void Shape(const UiRect& rect, const UiShape& shape, Vec4 color, const Texture* picture = nullptr,
               const UiFill* fill = nullptr);
    void Text(const UiRect& rect, std::string_view text, const UiTextStyle& style, Vec4 color);

    // Segments of a quarter circle of `radius` pixels.
    static int ArcSegments(float radius);

private:
    struct Vertex {
        Vec2 Position;
        float Alpha; // coverage: 0 on the outside of the soft rim
    };
    struct HalfPlane {
        Vec2 Origin;
        Vec2 Normal; // keeps points p with dot(p - Origin, Normal) >= 0
    };

    static constexpr int MaxSegments = 24;

    void UseTexture(const Texture* texture);
    // Directions of a quarter circle from straight down to straight right, in `segments` steps.
    const std::vector<Vec2>& QuarterArc(int segments);
    // Fills vertices_ and triangles_ with the shape.
    void Outline(const UiRect& rect, const UiShape& shape);
    // The finished vertex: colour and texture coordinates of the shape being drawn.
    UiVertex Finish(const Vertex& v) const;
    void EmitClipped(const Vertex* triangle, const HalfPlane* planes, int planeCount);
    void Quad(Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, std::uint32_t color);

    UiDrawList* list_ = nullptr;
    FontAtlas* atlas_ = nullptr;
    // The shape being drawn, before colour, texture and fill: vertices and triangles.
    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> triangles_;
    std::vector<Vec2> ring_;
    std::vector<TextLine> lines_;
    std::array<std::vector<Vec2>, MaxSegments + 1> arcs_;
    UiRect rect_;
    Vec4 color_{1, 1, 1, 1};
    std::uint32_t solid_ = 0xFFFFFFFFu;
    Vec2 white_{0, 0};
    const Texture* picture_ = nullptr;
    bool clip_ = false;
    Vec4 clipRect_{0, 0, 0, 0};
};

} // namespace engine
