#include "support/Error.h"
#include "support/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace support;

namespace {

ORVALA_ENUM(Colour, RED, GREEN);

struct Outer {
    ORVALA_NESTED_ENUM(Kind, A, B);

    struct Inner {
        ORVALA_RECORD(Inner, "Outer.Inner", LeaveAbsentOut{});
        ORVALA_FIELDS(
            (Text, first),
            (Text, second, ReadThrough{&Inner::secondOrFirst}));

        Text secondOrFirst() const { return second ? second : first; }
    };

    ORVALA_RECORD(Outer, "Outer");
    ORVALA_FIELDS(
        (Text, name),
        (std::optional<Secret>, pin),
        (Kind, kind),
        (Bytes, content),
        (TextMap, map),
        (std::vector<Inner>, inners));
};

// Longer than 80 lines, as a record of many members or long comments is, and with member types that hold commas.
struct Long {
    ORVALA_RECORD(Long, "Long");
    ORVALA_FIELDS(
        ((std::pair<std::string, std::int32_t>), pair),
        (bool, flag01),
        (bool, flag02),
        (bool, flag03),
        (bool, flag04),
        (bool, flag05),
        (bool, flag06),
        (bool, flag07),
        (bool, flag08),
        (bool, flag09),
        (bool, flag10),
        (bool, flag11),
        (bool, flag12),
        (bool, flag13),
        (bool, flag14),
        (bool, flag15),
        (bool, flag16),
        (bool, flag17),
        (bool, flag18),
        (bool, flag19),
        (bool, flag20),
        (bool, flag21),
        (bool, flag22),
        (bool, flag23),
        (bool, flag24),
        (bool, flag25),
        (bool, flag26),
        (bool, flag27),
        (bool, flag28),
        (bool, flag29),
        (bool, flag30),
        (bool, flag31),
        (bool, flag32),
        (bool, flag33),
        (bool, flag34),
        (bool, flag35),
        (bool, flag36),
        (bool, flag37),
        (bool, flag38),
        (bool, flag39),
        (bool, flag40),
        (bool, flag41),
        (bool, flag42),
        (bool, flag43),
        (bool, flag44),
        (bool, flag45),
        (bool, flag46),
        (bool, flag47),
        (bool, flag48),
        (bool, flag49),
        (bool, flag50),
        (bool, flag51),
        (bool, flag52),
        (bool, flag53),
        (bool, flag54),
        (bool, flag55),
        (bool, flag56),
        (bool, flag57),
        (bool, flag58),
        (bool, flag59),
        (bool, flag60),
        (bool, flag61),
        (bool, flag62),
        (bool, flag63),
        (bool, flag64),
        (bool, flag65),
        (bool, flag66),
        (bool, flag67),
        (bool, flag68),
        (bool, flag69),
        (bool, flag70),
        (bool, flag71),
        (bool, flag72),
        (bool, flag73),
        (bool, flag74),
        (bool, flag75),
        (bool, flag76),
        (bool, flag77),
        (bool, flag78),
        (bool, flag79),
        (bool, flag80),
        ((std::vector<std::pair<std::string, std::string>>), last));
};

const Outer SAMPLE{.pin = Secret("1234"),
                   .kind = Outer::Kind::B,
                   .content = {1, 255},
                   .map = {{"z", "1"}, {"a", "2"}},
                   .inners = {{}, {.first = "x"}}};

} // namespace

TEST(Record, TextFormAndJsonFollowTheFieldListAndHideSecrets) {
    EXPECT_EQ(toString(SAMPLE), "Outer(name=null, kind=B, content=[1, -1], map={z=1, a=2}, inners=["
                                "Outer.Inner(first=null, second=null), Outer.Inner(first=x, second=x)])");
    const std::string members =
        R"("kind":"B","content":"Af8=","map":{"z":"1","a":"2"},"inners":[{},{"first":"x","second":"x"}]})";
    EXPECT_EQ(writeJson(toJson(SAMPLE)), R"({"name":null,"pin":null,)" + members);
    EXPECT_EQ(writeJson(toJson(SAMPLE, Absent::LEFT_OUT)), "{" + members);
}

TEST(Record, EqualityComparesDerivedValues) {
    Outer other = SAMPLE;
    other.inners[1].second = "x";
    EXPECT_TRUE(other == SAMPLE);
    other.inners[1].second = "y";
    EXPECT_FALSE(other == SAMPLE);
}

TEST(Record, ListsEveryMemberHoweverLongTheRecordAndWhateverItsType) {
    std::vector<std::string_view> names;
    forEachField<Long>([&](const auto& field) { names.push_back(field.name); });
    ASSERT_EQ(names.size(), 82U);
    EXPECT_EQ(names[1], "flag01");
    EXPECT_EQ(names.back(), "last");

    Long record{.pair = {"x", 1}, .flag80 = true, .last = {{"a", "b"}}};
    EXPECT_THAT(toString(record), testing::StartsWith("Long(pair=x=1, flag01=false, "));
    EXPECT_THAT(toString(record), testing::EndsWith(", flag80=true, last={a=b})"));
    EXPECT_THAT(writeJson(toJson(record)), testing::StartsWith(R"({"pair":["x",1],"flag01":false,)"));
    EXPECT_THAT(writeJson(toJson(record)), testing::EndsWith(R"("flag80":true,"last":{"a":"b"}})"));

    Long other = record;
    EXPECT_TRUE(other == record);
    other.last[0].second = "c";
    EXPECT_FALSE(other == record);
}

TEST(Enum, IsLookedUpByExactNameOrOrdinal) {
    EXPECT_EQ(enumFromName<Colour>("GREEN"), Colour::GREEN);
    EXPECT_EQ(enumFromName<Colour>("green"), std::nullopt);
    EXPECT_EQ(enumFromOrdinal<Colour>(0), Colour::RED);
    EXPECT_EQ(enumFromOrdinal<Colour>(2), std::nullopt);
    EXPECT_EQ(enumFromOrdinal<Colour>(-1), std::nullopt);
}

TEST(Error, KeepsItsCausesAndWhereEachWasRaised) {
    const Error inner("inner", std::runtime_error("root"));
    const Error outer(std::nullopt, inner);

    EXPECT_EQ(messageOf(outer), std::nullopt);
    EXPECT_EQ(outer.cause(), "inner; caused by: root");
    ASSERT_EQ(outer.stack().size(), 2U);
    EXPECT_EQ(outer.stack()[0].fileName, "RecordTest.cpp");
    EXPECT_EQ(outer.stack()[0].lineNumber + 1, outer.stack()[1].lineNumber);
}
