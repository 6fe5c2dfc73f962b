/*
 * Fixed word lists held in constexpr arrays of string views. Each accessor hands out a span over
 * one array, so the words have static storage and every span stays valid for the whole program.
 * The lists are independent of each other: nothing here picks, combines or fills in words.
 */
#include "site/Lexicon.h"

#include <array>

namespace site::lexicon {

namespace {

using namespace std::string_view_literals;

// Sixteen brand names; the product list below also has sixteen entries, so the two lists match in
// size only and nothing here pairs them.
constexpr std::array kBrands = {
    "星河科技"sv, "蓝鲸通信"sv, "青橙电子"sv, "极光实验室"sv, "山海互娱"sv, "云帆软件"sv, "白鹭智能"sv,
    "赤焰游戏"sv, "北辰汽车"sv, "南风影音"sv, "金穗支付"sv, "银杉芯片"sv, "远航飞行器"sv, "晨曦家电"sv,
    "松果出行"sv, "海豚网络"sv,
};

constexpr std::array kProducts = {
    "折叠屏手机"sv, "智能手表"sv, "平板电脑"sv, "无线耳机"sv, "轻薄笔记本"sv, "家用路由器"sv,
    "激光电视"sv, "扫地机器人"sv, "运动相机"sv, "电动滑板车"sv, "智能音箱"sv, "游戏主机"sv,
    "虚拟现实头盔"sv, "移动电源"sv, "智能门锁"sv, "航拍飞行器"sv,
};

constexpr std::array kLaunchVerbs = {
    "发布"sv, "推出"sv, "正式开售"sv, "公布"sv, "更新"sv, "上架"sv, "开放预约"sv, "亮相新款"sv,
};

constexpr std::array kLaunchRemarks = {
    "售价不到两千元"sv, "首批货源已经售罄"sv, "续航提升一倍"sv, "支持快速充电"sv, "外观设计大变样"sv,
    "明年初登陆国内市场"sv, "配置全面升级"sv, "网友评价两极分化"sv,
};

constexpr std::array kBusinessEvents = {
    "完成新一轮融资"sv, "宣布调整组织架构"sv, "季度营收同比增长三成"sv, "成立人工智能研究院"sv,
    "与多家运营商达成合作"sv, "进军海外市场"sv, "发布年度财报"sv, "更换首席执行官"sv,
    "收购一家初创公司"sv, "启动上市计划"sv,
};

constexpr std::array kBusinessRemarks = {
    "估值超过百亿元"sv, "业内人士看好其前景"sv, "股价应声上涨"sv, "竞争对手紧随其后"sv,
    "分析师称仍有隐忧"sv,
};

constexpr std::array kRumours = {
    "高管被曝离职"sv, "新品谍照流出"sv, "内部邮件曝光"sv, "被指模仿对手设计"sv, "创始人发文回应传闻"sv,
    "年会节目走红网络"sv, "员工福利引热议"sv,
};

constexpr std::array kRumourRemarks = {
    "官方暂未回应"sv, "网友纷纷围观"sv, "真相扑朔迷离"sv, "当事人予以否认"sv,
};

constexpr std::array kVideoActs = {
    "上手体验"sv, "拆解全过程"sv, "三分钟看懂全部新功能"sv, "极限跌落测试"sv, "发布会精彩回顾"sv,
    "开箱实录"sv, "续航实测"sv,
};

constexpr std::array kVerdicts = {
    "颜值与性能兼得"sv, "优点明显但短板也不少"sv, "同价位难逢对手"sv, "值得入手吗"sv,
    "一次诚意十足的升级"sv, "体验超出预期"sv, "细节仍需打磨"sv,
};

// Ten of these fourteen sentences carry {b} or {p}. The other four carry neither, so they read the
// same whatever would fill the placeholders.
constexpr std::array kBodySentences = {
    "据{b}官方介绍，这款{p}采用了全新的设计语言。"sv,
    "从实际体验来看，{p}的做工相当扎实，握持手感也不错。"sv,
    "业内人士认为，{b}此举意在抢占中高端市场。"sv,
    "不少网友在社交网络上表示，价格才是决定是否购买的关键。"sv,
    "值得一提的是，{p}在续航方面有了明显进步。"sv,
    "按照计划，相关产品将于下个月在各大电商平台同步开售。"sv,
    "对此，{b}相关负责人表示，公司将继续加大研发投入。"sv,
    "不过也有分析指出，同类产品的竞争已经相当激烈。"sv,
    "在发布会现场，{b}还展示了多款概念产品。"sv,
    "目前，{b}尚未公布更多细节，我们将持续关注。"sv,
    "综合来看，这是一款定位清晰、特点鲜明的{p}。"sv,
    "有消息称，{b}内部对这一项目寄予厚望。"sv,
    "与上一代相比，新款{p}的重量减轻了将近两成。"sv,
    "记者在体验区看到，不少观众排队试用。"sv,
};

// Each of the six sentences carries at least one placeholder: {b}, {p} or both.
constexpr std::array kDescriptionSentences = {
    "{b}今天正式公布了新款{p}的售价和上市时间。"sv,
    "这款{p}到底表现如何？我们第一时间进行了体验。"sv,
    "{b}方面表示，未来三年将把重心放在{p}业务上。"sv,
    "有关{b}的传闻最近不断，事情的真相究竟如何？"sv,
    "一段关于{p}的视频在网上迅速走红。"sv,
    "看完这篇文章，你就知道{p}该怎么选了。"sv,
};

// Ten nicknames and ten comment texts sit in separate lists; nothing here ties a nickname to a
// text.
constexpr std::array kNicknames = {
    "科技迷小王"sv, "路过的猫"sv, "数码控阿杰"sv, "爱吃橙子"sv, "深夜程序员"sv, "不吐不快"sv,
    "老张说数码"sv, "吃瓜群众甲"sv, "风中的少年"sv, "一只小鲸鱼"sv,
};

constexpr std::array kCommentTexts = {
    "价格还是有点贵，等降价再说。"sv, "设计挺好看的，就是不知道续航怎么样。"sv, "沙发！"sv,
    "这个功能早就该有了。"sv, "小编辛苦了，写得很详细。"sv, "期待正式评测。"sv, "又是换汤不换药。"sv,
    "已经下单，坐等收货。"sv, "看完视频还是很心动的。"sv, "有没有人用过，说说感受？"sv,
};

constexpr std::array kSources = {
    "本站原创"sv, "综合报道"sv, "编辑部"sv, "特约作者"sv,
};

// Thirty entries, each a display name paired with a key made only of lowercase Latin letters, with
// no spaces or punctuation.
constexpr std::array kTags = {
    TagWord{"智能手机", "zhinengshouji"}, TagWord{"平板电脑", "pingbandiannao"},
    TagWord{"可穿戴设备", "kechuandai"}, TagWord{"航拍", "hangpai"}, TagWord{"电动汽车", "diandongqiche"},
    TagWord{"虚拟现实", "xunixianshi"}, TagWord{"游戏", "youxi"}, TagWord{"芯片", "xinpian"},
    TagWord{"操作系统", "caozuoxitong"}, TagWord{"云计算", "yunjisuan"}, TagWord{"大数据", "dashuju"},
    TagWord{"人工智能", "rengongzhineng"}, TagWord{"机器人", "jiqiren"}, TagWord{"摄影", "sheying"},
    TagWord{"耳机音响", "erjiyinxiang"}, TagWord{"智能家居", "zhinengjiaju"}, TagWord{"电商", "dianshang"},
    TagWord{"创业", "chuangye"}, TagWord{"互联网金融", "hulianwangjinrong"}, TagWord{"社交网络", "shejiaowangluo"},
    TagWord{"移动支付", "yidongzhifu"}, TagWord{"笔记本", "bijiben"}, TagWord{"电视", "dianshi"},
    TagWord{"路由器", "luyouqi"}, TagWord{"开箱", "kaixiang"}, TagWord{"新品发布", "xinpinfabu"},
    TagWord{"行业观察", "hangyeguancha"}, TagWord{"科技趣闻", "kejiquwen"}, TagWord{"深度评测", "shendupingce"},
    TagWord{"视频专区", "shipinzhuanqu"},
};

} // namespace

// Each std::array converts implicitly to the dynamic-extent span Words, whose size is the array's
// entry count, for example 16 for brands and 4 for sources.
Words brands() { return kBrands; }
Words products() { return kProducts; }
Words launchVerbs() { return kLaunchVerbs; }
Words launchRemarks() { return kLaunchRemarks; }
Words businessEvents() { return kBusinessEvents; }
Words businessRemarks() { return kBusinessRemarks; }
Words rumours() { return kRumours; }
Words rumourRemarks() { return kRumourRemarks; }
Words videoActs() { return kVideoActs; }
Words verdicts() { return kVerdicts; }
Words bodySentences() { return kBodySentences; }
Words descriptionSentences() { return kDescriptionSentences; }
Words nicknames() { return kNicknames; }
Words commentTexts() { return kCommentTexts; }
Words sources() { return kSources; }
// Returns a span of TagWord rather than Words, because each entry is a name and key pair rather
// than a single word.
std::span<const TagWord> tags() { return kTags; }

} // namespace site::lexicon
