// The built-in default scenario; scenarios/default.scn holds the same text (a test checks it).
#include "cardsim/scenario.h"

namespace cardsim {

const std::string &DefaultScenarioText()
{
    static const std::string text =
        "# The default bus: a car audio system in mode 1, about 15 frames per second (6 to 8 % of the\n"
        "# bus), with occasional errors. The card's built-in default scenario is this file.\n"
        "mode 1\n"
        "seed 1\n"
        "retry 25 3\n"
        "\n"
        "unit 110 display\n"
        "unit 190 head-unit\n"
        "unit 360 changer\n"
        "unit 440 amplifier\n"
        "unit 178 navigation\n"
        "unit 1C6 gateway\n"
        "\n"
        "# Roll call at power-up and the presence ping every 60 s: the display asks everyone.\n"
        "every 60000 from 110 to FFF broadcast control F data 01 00 start 50\n"
        "reply by 190 from 110 match 01 00 answer control F data 01 90 delay 0.5 10\n"
        "reply by 360 from 110 match 01 00 answer control F data 01 60 delay 0.5 10\n"
        "reply by 440 from 110 match 01 00 answer control F data 01 40 delay 0.5 10\n"
        "reply by 178 from 110 match 01 00 answer control F data 01 78 delay 0.5 10\n"
        "reply by 1C6 from 110 match 01 00 answer control F data 01 C6 delay 0.5 10\n"
        "\n"
        "# The changer's status broadcast while playing (track, minutes, seconds).\n"
        "every 1000 from 360 to FFF broadcast control F data 20 05 * * jitter 20 start 300\n"
        "\n"
        "# The gateway's status frames to the display: one at 2 Hz, three at 1 Hz.\n"
        "every 500 from 1C6 to 110 control F data 31 * 00 00 jitter 10 start 120\n"
        "every 1000 from 1C6 to 110 control F data 32 01 * jitter 10 start 170\n"
        "every 1000 from 1C6 to 110 control F data 33 00 * 04 jitter 10 start 420\n"
        "every 1000 from 1C6 to 110 control F data 34 * jitter 10 start 670\n"
        "\n"
        "# The head unit asks the navigation unit for its state twice a second; it answers.\n"
        "every 500 from 190 to 178 control F data 41 01 jitter 15 start 230\n"
        "reply by 178 from 190 match 41 answer control F data 42 * * 00 delay 4 8\n"
        "\n"
        "# The display text from the head unit.\n"
        "every 1000 from 190 to 110 control F data 50 4D 55 53 49 43 20 20 jitter 10 start 540\n"
        "\n"
        "# Volume changes: bursts of 8 frames a second to the amplifier every 20 s, each answered.\n"
        "every 125 from 190 to 440 control F data 60 * count 8 cycle 20000 start 2000\n"
        "reply by 440 from 190 match 60 answer control F data 61 * delay 4 8\n"
        "\n"
        "# Guidance hints from the navigation unit to the display.\n"
        "every 1000 from 178 to 110 control F data 70 * * jitter 30 start 810\n"
        "\n"
        "# Now and then a header that is not acknowledged (retried every 25 ms), a parity error, a\n"
        "# resent data byte, a frame cut short.\n"
        "errors parity 0.004 ack 0.004 timing 0.001\n";
    return text;
}

}  // namespace cardsim
