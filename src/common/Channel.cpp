/*
 * Holds the fixed table of the six channels and looks one up by index.
 */
#include "common/Channel.h"

const std::array<Channel, Channel::count>& Channel::all()
{
    // Built once, at the first call, and shared by every later call.
    static const std::array<Channel, count> channels{{
        {"hot", "头条"},
        {"zixun", "新闻"},
        {"yejie", "业界"},
        {"bagua", "八卦"},
        {"shipin", "视频"},
        {"pingce", "评测"},
    }};
    return channels;
}

const Channel& Channel::at(int index)
{
    // For example index -1 or 6 gives "hot".
    return all()[index >= 0 && index < count ? index : 0];
}
