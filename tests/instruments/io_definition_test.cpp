// The definition files of user I/O screens: good definitions and every fault with its place.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "instruments/io_definition.h"

namespace korvu::instruments {
namespace {

// Hands definition text to parse_io_definition and compares what it leaves behind with exact
// expectations: a list of devices for good text, one message for bad text. Good text is checked
// field by field, including the values given to fields that the text leaves out. Faults are
// checked as whole strings, so a change in the parser's wording, line or column shows up here. The
// tests share no state, as each makes its own device vector and error string. The last one reads
// example definitions from the source tree, so it also needs KORVU_SOURCE_DIR and those files.
TEST(IoDefinition, ReadsTheDevicesOfEveryKind) {
    std::vector<IoDevice> d;
    std::string error;
    // One text mixes the accepted spellings: names in either case, blanks around the signs, $ and
    // 0x before a hex number, and several devices on one line. It is an ASSERT because the
    // indexing below needs the devices to be there.
    ASSERT_TRUE(parse_io_definition("device=LED,position=(100,100),port=$1012,title=\"Power\";\n"
                                    "  device = sseg , position=( 100 , 200 ),digits=3,port=0x03ED,title=\"Count\";\n"
                                    "# a comment; with a semicolon\n"
                                    "device=GAUGE,position=(100,300),port=$103e,title=\"Strain\",min=-2.5,max=10;"
                                    "device=SWITCH,position=(1,2),port=$1000,bit=7;"
                                    "device=SLIDER,position=(639,479),pin=pe3,max=3.3,title=\"\";",
                                    d, error))
        << error;
    // Five also shows that the semicolon inside the comment line ended no device.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].kind, IoDevice::led);
    EXPECT_EQ(d[0].port, 0x1012);
    // The text gives this LED no bit=, so 0 is the default.
    EXPECT_EQ(d[0].bit, 0);
    EXPECT_EQ(d[0].title, "Power");
    EXPECT_EQ(d[1].kind, IoDevice::sseg);
    EXPECT_EQ(d[1].digits, 3);
    EXPECT_EQ(d[1].port, 0x03ED);
    EXPECT_EQ(d[1].line, 2);
    EXPECT_EQ(d[1].column, 3);
    EXPECT_EQ(d[2].min, -2.5);
    EXPECT_EQ(d[2].max, 10);
    EXPECT_EQ(d[3].kind, IoDevice::switch_);
    // Bit 7 of $1000 is accepted for a SWITCH, while the fault table has bit 5 of the same port
    // refused.
    EXPECT_EQ(d[3].bit, 7);
    EXPECT_EQ(d[4].kind, IoDevice::slider);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(d[4].pin, (PinId{PinId::analog, Port::E, 3}));
    // The slider names only max=, so min falls back to 0.
    EXPECT_EQ(d[4].min, 0);
    // This is an exact comparison, so the parser must arrive at the same double as the compiler
    // does for the literal 3.3.
    EXPECT_EQ(d[4].max, 3.3);
    // 639 is the last column of the 640 wide screen; the fault table has 640 refused.
    EXPECT_EQ(d[4].x, 639);
    // The vector still holds the five devices from above. Finding one afterwards shows that a
    // parse replaces the list and does not add to it.
    ASSERT_TRUE(parse_io_definition("device=LED,position=(1,2),part=hc595,bit=7;", d, error)) << error;
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].part, "hc595");
    EXPECT_EQ(d[0].bit, 7);
    // The parallel I/O's strobes: an LED on either, a switch on STRA.
    ASSERT_TRUE(parse_io_definition("device=LED,position=(1,2),pin=strb;device=SWITCH,position=(1,40),pin=STRA;", d,
                                    error))
        << error;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].pin.kind, PinId::strb);
    EXPECT_EQ(d[1].kind, IoDevice::switch_);
    EXPECT_EQ(d[1].pin.kind, PinId::stra);
}

// The devices that show a part: the part's name, and a keypad's labels as written.
TEST(IoDefinition, ReadsThePartsDevices) {
    std::vector<IoDevice> d;
    std::string error;
    // The button gives part= before position=, so the fields after device= may come in either
    // order.
    ASSERT_TRUE(parse_io_definition("device=lcd,position=(40,380),part=lcd20x4,title=\"Display\";\n"
                                    "device=KEYPAD,position=(460,300),part=keypad4x3,labels=\"123456789*0#\";\n"
                                    "device=Button,part=button,position=(5,6);",
                                    d, error))
        << error;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].kind, IoDevice::lcd);
    EXPECT_EQ(d[0].part, "lcd20x4");
    EXPECT_EQ(d[0].title, "Display");
    EXPECT_EQ(d[1].kind, IoDevice::keypad);
    EXPECT_EQ(d[1].labels, "123456789*0#");
    EXPECT_EQ(d[2].kind, IoDevice::button);
    EXPECT_EQ(d[2].part, "button");
    // Labels left out stay an empty string; the parser fills in none of its own.
    EXPECT_EQ(d[2].labels, "");
    // A GAUGE on a byte of a part's outputs, the first byte unless byte= says.
    ASSERT_TRUE(parse_io_definition("device=GAUGE,position=(1,1),part=max512,byte=2,min=0,max=5;\n"
                                    "device=GAUGE,position=(1,100),part=max512;",
                                    d, error))
        << error;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].part, "max512");
    EXPECT_EQ(d[0].byte, 2);
    EXPECT_EQ(d[1].byte, 0);
}

// A control byte where a separator or a name belongs is shown as \xHH, never cutting the message.
TEST(IoDefinition, ControlBytesInAMessageAreEscapes) {
    using namespace std::string_literals;
    // The texts are std::string with the s suffix because a plain C string would end at the NUL in
    // the first two rows. Columns count from 1: device=LED fills 1 to 10, so the NUL after it is
    // at column 11. The doubled backslashes make the expected escape four printable characters.
    const std::pair<std::string, std::string> cases[] = {
        {"device=LA\0MP,position=(1,1);"s, "line 1, column 8: unknown device \"LA\""},  // a name ends at it
        {"device=LED\0position=(1,1);"s, "line 1, column 11: expected \",\" or \";\", found \"\\x00\""},
        {"device=LED,\x1b;"s, "line 1, column 12: expected a field name, found \"\\x1B\""},
    };
    for (const auto& [text, message] : cases) {
        std::vector<IoDevice> devices;
        std::string error;
        EXPECT_FALSE(parse_io_definition(text, devices, error));
        // Comparing std::string looks at the full length, so a raw NUL left in the message would
        // fail here too.
        EXPECT_EQ(error, message);
    }
}

// A fault in a field's text is reported at that text, but a fault in how a device's fields go
// together is reported at the device's first field, which is why so many rows say column 1. Some
// rows break two rules and so fix which is reported: an LED with both pin=PE1 and port= is told
// about the port, not about the pin.
TEST(IoDefinition, FaultsSayWhereAndWhy) {
    // Plain C strings are enough here, as no row contains a NUL.
    struct Case { const char* text; const char* error; };
    // Columns can be counted from the text: device=LED, takes 11 characters, position=(1,1), takes
    // 15 and port=$1000, takes 11, so bit= starts at 38 and its value is at 42. A faulty title or
    // label is placed at its opening quote, even when a single character inside is to blame.
    // Limits are tried one step outside: a title of 20 characters against 19, and 17 labels
    // against 16. Labels differing only in case count as the same key, so aBA repeats A.
    const Case cases[] = {
        {"device=LED,position=(1,1),port=$1000", "line 1, column 37: the device is not ended by \";\""},
        {"device=LAMP,position=(1,1),port=$1000;",
         "line 1, column 8: unknown device \"LAMP\""},
        {"device=LED,colour=red;", "line 1, column 12: unknown field \"COLOUR\""},
        {"\n  device=LED,device=LED;", "line 2, column 14: field DEVICE given twice"},
        {"device LED;", "line 1, column 8: expected \"=\" after DEVICE"},
        {"device=LED position=(1,1);", "line 1, column 12: expected \",\" or \";\", found \"p\""},
        {"position=(1,1),port=$1000;", "line 1, column 1: the device has no device= field"},
        {"device=LED,port=$1000;", "line 1, column 1: the device has no position"},
        {"device=SSEG,position=(5,5);", "line 1, column 1: the device has no port"},
        {"device=SLIDER,position=(5,5);", "line 1, column 1: the device has no pin"},
        {"device=LED,position=(640,0),port=1;", "line 1, column 21: position (640,0) is off the 640 x 480 screen"},
        {"device=LED,position=(1;", "line 1, column 21: position is written (x,y)"},
        {"device=LED,position=(1,1),port=$10000;", "line 1, column 32: port is an address from $0000 to $FFFF"},
        {"device=LED,position=(1,1),port=$1000,bit=8;", "line 1, column 42: bit is 0 to 7"},
        {"device=SSEG,position=(1,1),port=$1000,digits=0;", "line 1, column 46: digits is 1 to 8"},
        {"device=GAUGE,position=(1,1),port=$1000,min=x;", "line 1, column 44: min is a number"},
        {"device=GAUGE,position=(1,1),port=$1000,min=5,max=5;", "line 1, column 1: min must be below max"},
        {"device=LED,position=(1,1),port=$1000,title=Power;",
         "line 1, column 44: a title is written in double quotes"},
        {"device=LED,position=(1,1),port=$1000,title=\"Power;\n",
         "line 1, column 44: the title's closing quote is missing"},
        {"device=LED,position=(1,1),port=$1000,title=\"A title far too long\";",
         "line 1, column 44: a title has at most 19 characters"},
        {"device=LED,position=(1,1),port=$1000,digits=2;", "line 1, column 1: only an SSEG takes digits="},
        {"device=SSEG,position=(1,1),port=$1000,bit=2;", "line 1, column 1: only an LED or a SWITCH takes bit="},
        {"device=LED,position=(1,1),port=$1000,max=2;", "line 1, column 1: only a GAUGE or a SLIDER takes min= and max="},
        {"device=LED,position=(1,1),pin=PE1,port=$1000;",
         "line 1, column 1: an LED or a SWITCH on a pin takes no port=, part= or bit="},
        {"device=LED,position=(1,1),pin=PE1;", "line 1, column 1: an LED's pin is STRA or STRB"},
        {"device=LED,position=(1,1),pin=STRB,bit=1;",
         "line 1, column 1: an LED or a SWITCH on a pin takes no port=, part= or bit="},
        {"device=SWITCH,position=(1,1),pin=STRB;",
         "line 1, column 1: a SWITCH's pin is STRA (STRB is the chip's output)"},
        {"device=GAUGE,position=(1,1),pin=STRA;", "line 1, column 1: only a SLIDER, an LED or a SWITCH takes pin="},
        {"device=SLIDER,position=(1,1),pin=STRA;", "line 1, column 1: a SLIDER's pin is an analog input, PE0 to PE7"},
        {"device=LED,position=(1,1),pin=IRQ;", "line 1, column 31: pin is an analog input (PE0 to PE7), STRA or STRB"},
        {"device=SLIDER,position=(1,1),pin=PE1,port=$1000;", "line 1, column 1: a SLIDER drives a pin, not a port"},
        {"device=SLIDER,position=(1,1),pin=PA1;", "line 1, column 34: pin is an analog input (PE0 to PE7), STRA or STRB"},
        {"device=SLIDER,position=(1,1),pin=PE1,max=6;",
         "line 1, column 1: a SLIDER's min and max lie within 0 to 5 volts"},
        {"device=SWITCH,position=(1,1),port=$1000,bit=5;",
         "line 1, column 1: a SWITCH drives an input pin of PORTA, PORTC, PORTD or PORTE; $1000 bit 5 is none"},
        {"device=SWITCH,position=(1,1),port=$1004,bit=0;",
         "line 1, column 1: a SWITCH drives an input pin of PORTA, PORTC, PORTD or PORTE; $1004 bit 0 is none"},
        {"device=SWITCH,position=(1,1),port=$1008,bit=6;",
         "line 1, column 1: a SWITCH drives an input pin of PORTA, PORTC, PORTD or PORTE; $1008 bit 6 is none"},
        {"device=LED,position=(1,1),port=$1000;\n;", "line 2, column 1: expected a field name, found \";\""},
        {"device=SSEG,position=(1,1),part=hc595;", "line 1, column 1: only an LED, a GAUGE, an LCD, a KEYPAD or a BUTTON takes part="},
        {"device=GAUGE,position=(1,1),part=max512,port=$1000;", "line 1, column 1: a GAUGE shows a port or a part, not both"},
        {"device=GAUGE,position=(1,1),port=$1000,byte=1;", "line 1, column 1: only a GAUGE on a part takes byte="},
        {"device=LED,position=(1,1),part=hc595,byte=0;", "line 1, column 1: only a GAUGE on a part takes byte="},
        {"device=GAUGE,position=(1,1),part=max512,byte=4;", "line 1, column 46: byte is 0 to 3"},
        {"device=LED,position=(1,1),part=hc595,port=$1000;", "line 1, column 1: an LED shows a port or a part, not both"},
        {"device=LED,position=(1,1),part=;", "line 1, column 32: part is the name of a part, such as hc595"},
        {"device=LED,position=(1,1),bit=2;", "line 1, column 1: the device has no port"},
        {"device=LCD,position=(1,1);", "line 1, column 1: the device has no part"},
        {"device=LCD,position=(1,1),part=lcd16x2,port=$C000;",
         "line 1, column 1: device=LCD takes part=, position=, title=, not PORT"},
        {"device=BUTTON,position=(1,1),part=button,bit=0;",
         "line 1, column 1: device=BUTTON takes part=, position=, title=, not BIT"},
        {"device=KEYPAD,position=(1,1),part=keypad4x4,pin=PE0;",
         "line 1, column 1: device=KEYPAD takes part=, position=, title= and labels=, not PIN"},
        {"device=LCD,position=(1,1),part=lcd16x2,labels=\"12\";", "line 1, column 1: only a KEYPAD takes labels="},
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=12;",
         "line 1, column 52: labels are written in double quotes"},
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=\"12;",
         "line 1, column 52: the labels' closing quote is missing"},
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=\"\";",
         "line 1, column 52: labels are 1 to 16 characters, one a key"},
        {"device=KEYPAD,position=(1,1),part=keypad4x4,labels=\"0123456789ABCDEFG\";",
         "line 1, column 52: labels are 1 to 16 characters, one a key"},
        // The screen's own keys, and two keys that one key would press.
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=\"1r\";",
         "line 1, column 52: label 'r' is not a key a keypad can take (not a blank, R, +, - nor =)"},
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=\"1 \";",
         "line 1, column 52: label ' ' is not a key a keypad can take (not a blank, R, +, - nor =)"},
        {"device=KEYPAD,position=(1,1),part=keypad1x2,labels=\"+1\";",
         "line 1, column 52: label '+' is not a key a keypad can take (not a blank, R, +, - nor =)"},
        {"device=KEYPAD,position=(1,1),part=keypad1x3,labels=\"aBA\";",
         "line 1, column 52: label 'A' is given twice"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its text, since every row fails at the same lines.
        SCOPED_TRACE(c.text);
        std::vector<IoDevice> d;
        std::string error;
        EXPECT_FALSE(parse_io_definition(c.text, d, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(d.empty());
    }
}

// Checks only that each example parses and holds a few devices, so examples can be edited without
// touching this test as long as three remain.
TEST(IoDefinition, TheExampleDefinitionsRead) {
    for (const char* name : {"iodemo.def", "analog.def", "spi595.def"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/examples/" + name);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<IoDevice> d;
        std::string error;
        EXPECT_TRUE(parse_io_definition(text.str(), d, error)) << error;
        // This also catches an example that cannot be opened: its text would be empty and could
        // yield no devices.
        EXPECT_GE(d.size(), 3u);
    }
}

}  // namespace
}  // namespace korvu::instruments
