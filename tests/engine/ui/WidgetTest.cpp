/*
 * Checks the value rules of the slider, dropdown, input field and filled image, and the UTF-8
 * helpers, without stepping a frame. The range, filter and fill cases run from tables: a row sets
 * one value on a fresh widget and compares what reads back. Where events matter, a subscriber
 * collects the raised values in a vector, so one comparison covers both their order and the sets
 * that must stay silent. The dropdown and the input field get a canvas and labels as well, because
 * they write their state into other components.
 */
#include "engine/ui/Utf8.h"
#include "tests/engine/ui/UiTestSupport.h"

#include <limits>
#include <vector>

namespace engine::testing_ui {
namespace {

using WidgetTest = UiTest;

TEST_F(WidgetTest, SliderValuesAreClampedToTheRangeAndRoundedForWholeNumbers) {
    struct Case {
        float Min, Max;
        bool Whole;
        float Input, Expected;
    };
    // NaN compares false with every number, so a clamp made of comparisons alone could let it
    // through; the last row wants the minimum instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the whole-number range 1..5, 2.4 rounds to 2 and 2.6 to 3, while 9 is cut to 5. The range
    // 10..0 bounds like 0..10: 12 becomes 10 and -1 becomes 0.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, -3, 0},        {0, 1, false, 7, 1},
        {1, 5, true, 2.4f, 2},       {1, 5, true, 2.6f, 3},       {1, 5, true, 9, 5},
        {0.5f, 3.5f, true, 0.6f, 1}, {0.5f, 3.5f, true, 3.4f, 3}, // rounding stays inside the range
        {10, 0, false, 12, 10},      {10, 0, false, -1, 0},       {10, 0, false, 4, 4}, // a backwards range
        {2, 2, false, 5, 2},         {1, 5, false, nan, 1},
    };
    for (const auto& c : cases) {
        Slider slider;
        slider.MinValue = c.Min;
        slider.MaxValue = c.Max;
        slider.WholeNumbers = c.Whole;
        slider.SetValue(c.Input);
        EXPECT_FLOAT_EQ(slider.Value(), c.Expected) << c.Min << ".." << c.Max << " set " << c.Input;
    }
}

TEST_F(WidgetTest, SliderRaisesValueChangedOnlyWhenTheValueChanges) {
    Slider slider;
    slider.MaxValue = 10;
    slider.WholeNumbers = true;
    std::vector<float> seen;
    slider.OnValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    // 3.2 and 2.9 round to the 3 already held and stay silent. 15 is cut to 10 and raised; 11 is
    // cut to the same 10 and is not.
    for (float v : {3.0f, 3.2f, 2.9f, 4.0f, 15.0f, 11.0f, 0.0f})
        slider.SetValue(v);
    // The 6 is stored without an event, so the 5 that follows counts as a change from 6 and is
    // raised.
    slider.SetValueWithoutNotify(6);
    slider.SetNormalizedValue(0.5f);  // 5
    slider.SetNormalizedValue(0.52f); // still 5
    EXPECT_EQ(seen, (std::vector<float>{3, 4, 10, 0, 5}));
    // The fraction comes from the rounded value, 5 of 10, and not from the 0.52 passed in.
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), 0.5f);
}

TEST_F(WidgetTest, NormalizedValueIsZeroForAnEmptyRangeAndRunsBackwardsForAReversedOne) {
    Slider empty;
    // Dividing by the width of this range would be 0 / 0, hence the fixed answer of zero.
    empty.MinValue = empty.MaxValue = 3;
    empty.SetValue(3);
    EXPECT_EQ(empty.NormalizedValue(), 0);

    Slider reversed;
    reversed.MinValue = 10;
    reversed.MaxValue = 0;
    // A quarter of the way from 10 to 0 is 10 + 0.25 * (0 - 10) = 7.5.
    reversed.SetNormalizedValue(0.25f);
    EXPECT_FLOAT_EQ(reversed.Value(), 7.5f);
    EXPECT_FLOAT_EQ(reversed.NormalizedValue(), 0.25f);
}

TEST_F(WidgetTest, DropdownValueIsClampedToItsOptionsAndShownInTheCaption) {
    GameObject* o = MakeRect(MakeCanvas(), "dropdown", {0, 0}, {200, 50});
    auto* dropdown = o->AddComponent<Dropdown>();
    dropdown->CaptionText = AddLabel(o, "");
    dropdown->Options = {"English", "Deutsch", "Español"};
    std::vector<int> seen;
    dropdown->OnValueChanged.Subscribe([&](int v) { seen.push_back(v); });
    // The dropdown starts at 0, so the first 1 is a change and the second is not; 7 is cut to the
    // last index, 2, and -4 to 0.
    for (int v : {1, 1, 7, -4})
        dropdown->SetValue(v);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(dropdown->CaptionText->GetText(), "English");
    // The caption follows the value even when no event is raised.
    dropdown->SetValueWithoutNotify(2);
    EXPECT_EQ(dropdown->CaptionText->GetText(), "Español");

    dropdown->Options.clear();
    // The value was 2. With no options left there is no valid index, so it falls back to 0 and the
    // caption goes blank.
    dropdown->SetValue(3);
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(dropdown->CaptionText->GetText(), "");
    EXPECT_EQ(seen.back(), 0);
}

TEST_F(WidgetTest, InputFieldFiltersByContentTypeAndLimit) {
    struct Case {
        InputContentType Type;
        // Counted in code points; 0 sets no limit.
        int Limit;
        const char* Input;
        const char* Expected;
    };
    // A minus survives only as the first character, and it uses up one place of the limit: "-1234"
    // limited to 3 gives "-12". The literal with é is split because a hex escape would otherwise
    // swallow the digit 2 after it.
    const Case cases[] = {
        {InputContentType::IntegerNumber, 0, "12a-3", "123"},
        {InputContentType::IntegerNumber, 0, "-5", "-5"},
        {InputContentType::IntegerNumber, 0, "--5-", "-5"},
        {InputContentType::IntegerNumber, 0,
         " 4\xc3\xa9"
         "2",
         "42"},
        {InputContentType::IntegerNumber, 3, "-1234", "-12"},
        {InputContentType::Standard, 0, "tab\there\nnext", "tabherenext"},
        {InputContentType::Standard, 0, "bad\xff\xc0 bytes", "bad bytes"},
        {InputContentType::Standard, 4, "h\xc3\xa9llo w\xc3\xb6rld", "h\xc3\xa9ll"}, // code points, not bytes
        {InputContentType::Standard, 2, "\xf0\x9f\x99\x82\xf0\x9f\x99\x82\xf0\x9f\x99\x82",
         "\xf0\x9f\x99\x82\xf0\x9f\x99\x82"},
    };
    for (const auto& c : cases) {
        InputField field;
        field.ContentType = c.Type;
        field.CharacterLimit = c.Limit;
        field.SetText(c.Input);
        EXPECT_EQ(field.GetText(), c.Expected) << c.Input;
    }
}

TEST_F(WidgetTest, InputFieldRaisesValueChangedOnlyOnChangeAndShowsItsText) {
    GameObject* o = MakeRect(MakeCanvas(), "field", {0, 0}, {300, 60});
    auto* field = o->AddComponent<InputField>();
    field->TextComponent = AddLabel(o, "");
    field->Placeholder = AddLabel(o, "Type here");
    field->ContentType = InputContentType::IntegerNumber;
    std::vector<std::string> seen;
    field->OnValueChanged.Subscribe([&](const std::string& t) { seen.push_back(t); });
    // "1x2" filters down to the "12" already held, so it raises nothing.
    for (const char* t : {"12", "12", "1x2", "", ""})
        field->SetText(t);
    EXPECT_EQ(seen, (std::vector<std::string>{"12", ""}));
    EXPECT_TRUE(field->Placeholder->Object()->ActiveSelf());
    field->SetText("7");
    EXPECT_EQ(field->TextComponent->GetText(), "7");
    EXPECT_FALSE(field->Placeholder->Object()->ActiveSelf());
}

TEST_F(WidgetTest, FillAmountIsHeldBetweenZeroAndOne) {
    const std::pair<float, float> cases[] = {
        {0.3f, 0.3f}, {-1, 0}, {2, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto [in, out] : cases) {
        Image image;
        image.SetFillAmount(in);
        EXPECT_FLOAT_EQ(image.FillAmount(), out) << in;
    }
}

TEST(Utf8, MalformedBytesReadAsReplacementOneByteAtATime) {
    struct Case {
        const char* Bytes;
        std::u32string CodePoints;
    };
    const Case cases[] = {
        {"a\xc3\xa9", U"a\u00e9"},
        {"\xe2\x82\xac\xf0\x9f\x99\x82", U"\u20ac\U0001F642"},
        {"\x80z", U"\uFFFDz"},                             // stray continuation byte
        {"\xc0\xaf", U"\uFFFD\uFFFD"},                     // overlong '/'
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"ok\xe2\x82", U"ok\uFFFD\uFFFD"},                 // cut short
    };
    for (const auto& c : cases) {
        std::string_view bytes = c.Bytes;
        std::u32string decoded;
        // The loop ends only because Next moves pos forward on bad bytes too.
        for (std::size_t pos = 0; pos < bytes.size();)
            decoded += Utf8::Next(bytes, pos);
        EXPECT_EQ(decoded, c.CodePoints) << c.Bytes;
    }
}

TEST(Utf8, PopBackRemovesOneWholeCodePoint) {
    // The characters take 1, 2, 3 and 4 bytes, so the pops leave 6, 3, 1 and 0 of the 10 bytes.
    std::string text = "a\xc3\xb1\xe2\x82\xac\xf0\x9f\x99\x82"; // a ñ € 🙂
    const char* expected[] = {"a\xc3\xb1\xe2\x82\xac", "a\xc3\xb1", "a", ""};
    for (const char* e : expected) {
        EXPECT_TRUE(Utf8::PopBack(text));
        EXPECT_EQ(text, e);
    }
    EXPECT_FALSE(Utf8::PopBack(text));
}

} // namespace
} // namespace engine::testing_ui
