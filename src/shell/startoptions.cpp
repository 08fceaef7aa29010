/*
 * Reads the command line once into a StartOptions, walking the arguments after the program name
 * from left to right. The first help, version or error found ends the walk and decides the action,
 * while --data may repeat and the last one wins. Options that Qt takes for itself are skipped
 * along with their values. helpText and versionText give what is printed for the two informational
 * actions.
 */
#include "startoptions.h"

#include <array>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// The options QGuiApplication and QApplication take out of the command line
// themselves, those followed by a value and those standing alone.
constexpr std::array kQtOptionsWithValue { u"platform", u"platformpluginpath", u"platformtheme", u"plugin",
    u"qwindowgeometry", u"qwindowicon", u"qwindowtitle", u"session", u"display", u"geometry", u"style", u"stylesheet" };
// Qt options that stand alone, with no value after them.
constexpr std::array kQtFlags { u"reverse", u"widgetcount" };

// "-platform" or "--platform" → "platform"; anything else → empty.
QString qtOptionName(const QString& arg)
{
    // "--" is checked before "-", so "--style" yields "style" rather than "-style".
    if (arg.startsWith(u"--"_s))
        return arg.mid(2);
    if (arg.startsWith(u'-'))
        return arg.mid(1);
    return {};
}

template <typename List> bool listed(const List& names, const QString& name)
{
    for (const auto& n : names)
        if (name == QStringView(n))
            return true;
    return false;
}

StartOptions refuse(const QString& error)
{
    return { StartOptions::Action::Refuse, {}, error };
}

} // namespace

StartOptions parseStartOptions(const QStringList& args)
{
    StartOptions options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == u"-h"_s || arg == u"--help"_s)
            return { StartOptions::Action::Help, {}, {} };
        if (arg == u"-v"_s || arg == u"--version"_s)
            return { StartOptions::Action::Version, {}, {} };
        if (arg == u"--data"_s || arg.startsWith(u"--data="_s)) {
            const bool joined = arg != u"--data"_s;
            // "--data=/srv/cars" drops the seven characters of "--data=" and gives "/srv/cars".
            // The separate form takes the next argument and moves i past it, so the folder is not
            // read again as an option. A trailing "--data" gets an empty folder.
            const QString folder = joined ? arg.mid(7) : (i + 1 < args.size() ? args.at(++i) : QString());
            // "--data=" with nothing after it and a "--data" at the end of the line are both
            // refused.
            if (folder.isEmpty())
                return refuse(u"选项“--data”后面缺少文件夹。"_s);
            options.dataFolder = folder;
            continue;
        }
        const QString qtName = qtOptionName(arg);
        if (listed(kQtFlags, qtName))
            continue;
        if (listed(kQtOptionsWithValue, qtName)) {
            // A Qt option with a value swallows the next argument, whatever it is. "-style" as the
            // last argument has no value and is refused.
            if (++i >= args.size())
                return refuse(u"选项“%1”后面缺少值。"_s.arg(arg));
            continue;
        }
        if (arg.startsWith(u'-'))
            return refuse(u"未知的选项“%1”。"_s.arg(arg));
        // An argument without a leading '-' is refused: the program takes no positional arguments.
        return refuse(u"多余的参数“%1”：程序只接受下面的选项。"_s.arg(arg));
    }
    return options;
}

QString helpText()
{
    return u"用法：carsales [选项]\n"
           u"澄舟二手车销售管理软件 V1.8 专业版：二手车的收车、销售、照片和统计报表。\n"
           u"\n"
           u"选项：\n"
           u"  --data <文件夹>  数据（trfp.mdb、trfp.conf、数据备份、导出）放在这个文件夹，\n"
           u"                   文件夹不存在时建立\n"
           u"  -h, --help       显示本帮助，然后退出\n"
           u"  -v, --version    显示版本，然后退出\n"
           u"\n"
           u"不给 --data 时：程序所在的文件夹可以写入（便携版、编译目录），数据就放在程序旁边；\n"
           u"不能写入（安装的软件包），数据放在用户的数据文件夹（通常是 ~/.local/share/carsales/）。\n"_s;
}

QString versionText()
{
    // The version comes from the PROGRAM_VERSION macro, read as Latin-1.
    return u"澄舟二手车销售管理软件 版本 "_s + QString::fromLatin1(PROGRAM_VERSION) + u'\n';
}

} // namespace shell
