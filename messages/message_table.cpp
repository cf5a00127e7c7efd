#include "messages/message_table.h"

// Chinese as the desk's operators write it: plain words, full-width
// punctuation. Lines of the usage text keep within 80 columns, a Chinese
// character taking two.
const MessageText kMessages[] = {
    {Msg::kInContext, "{context}: {reason}", "{context}：{reason}"},
    {Msg::kWithErrorNumber, "{reason} (error {code})", "{reason}（错误 {code}）"},
    {Msg::kErrorNumber, "error {code}", "错误 {code}"},
    {Msg::kListOfTwo, "{first} and {second}", "{first} 和 {second}"},
    {Msg::kListOfMore, "{first}, {rest}", "{first}、{rest}"},
    {Msg::kBits, "{bits}-bit", "{bits} 位"},

    {Msg::kUsageIntro,
     "Usage: dbupgrade [START_VERSION]\n"
     "       dbupgrade {status_word}\n"
     "       dbupgrade {restore_word}\n"
     "\n"
     "Upgrades the trading client's databases in the current folder:\n"
     "{main} to version {main_version} and {arbitrage} to version {arbitrage_version}.\n"
     "The client's database library, {library}, must sit beside this program.\n"
     "Each database is copied into {data_folder}/copies before the run's first\n"
     "write to it, and put back from its copy when its upgrade does not write\n"
     "its version stamp: every run is whole or nothing. Every statement that\n"
     "fails is listed and the run goes on. Exit status: {done} each database here\n"
     "reached its stamp; {no_library} the library cannot be used; {bad_command_line} a bad "
     "command line;\n"
     "{refused} refused before any write (no guard, not a client folder, a database\n"
     "in use, no room, a version that cannot be read); {put_back} a database was put\n"
     "back, or the run was stopped; {cut_run} a run cut short awaits a choice\n"
     "({restore_word}, or a start version); {half_upgrade} a half upgrade is left: close the\n"
     "client and run dbupgrade again.\n"
     "\n",
     "用法：dbupgrade [起始版本]\n"
     "      dbupgrade {status_word}\n"
     "      dbupgrade {restore_word}\n"
     "\n"
     "升级当前文件夹里交易客户端的数据库：把 {main} 升级到版本 {main_version}，\n"
     "把 {arbitrage} 升级到版本 {arbitrage_version}。客户端的数据库组件 {library}\n"
     "必须和本程序放在同一个文件夹里。每个数据库在本次运行第一次写入之前，\n"
     "都会先复制一份到 {data_folder}/copies；升级没能写入版本号时，就用这份\n"
     "副本把它恢复原样：每次运行要么全部完成，要么原样不动。执行失败的语句\n"
     "都会列出来，运行照常继续。退出码：{done} 每个数据库都已升级到位；\n"
     "{no_library} 数据库组件无法使用；{bad_command_line} 命令行有误；{refused} "
     "在写入之前就拒绝运行（无法防止\n"
     "重复运行、不是客户端的文件夹、数据库正被使用、磁盘空间不够、读不出版本）；\n"
     "{put_back} 有数据库被恢复原样，或运行被中止；{cut_run} 上次运行中途断了，等您选择\n"
     "（{restore_word}，或者给出起始版本）；{half_upgrade} 有数据库只升级了一半：\n"
     "请关闭客户端，再运行一次 dbupgrade。\n"
     "\n"},
    {Msg::kUsageStartVersion,
     "START_VERSION  the only argument: run the main upgrade's steps from this\n"
     "               number on, whatever version {main} records, so\n"
     "               \"dbupgrade 0\" on an upgraded desk inserts the rows again.\n"
     "               Without it, the run starts from the version in {main}.\n"
     "               Read as leading blanks, an optional sign, then digits up to\n"
     "               the first other character; an argument without a digit\n"
     "               there is refused with exit status {bad_command_line}, and nothing is run.\n"
     "\n",
     "起始版本  唯一的参数：从这个数字开始运行主数据库升级的各个步骤，\n"
     "          不管 {main} 里记录的是哪个版本，所以在已经升级过的电脑上\n"
     "          运行“dbupgrade 0”会把数据再插入一遍。不给这个参数时，\n"
     "          从 {main} 里记录的版本开始。读法：跳过开头的空格，可以有\n"
     "          一个正负号，然后读数字，直到第一个不是数字的字符；在那里\n"
     "          读不到数字的参数会被拒绝，退出码为 {bad_command_line}，什么都不运行。\n"
     "\n"},
    {Msg::kUsageEntry, "dbupgrade {word}(or {others})\n", "dbupgrade {word}（或 {others}）\n"},
    {Msg::kUsageStatus,
     "                     tells where both databases stand and what a run\n"
     "                     would do, and changes nothing. Exit status:\n"
     "                     {done} both are at their versions, {would_change} a run would change\n"
     "                     something, {unreadable} a database cannot be opened or read,\n"
     "                     {no_library} the library cannot be used, {bad_command_line} a bad "
     "command line.\n",
     "                     显示两个数据库现在的版本，以及运行一次会做什么，\n"
     "                     不做任何改动。退出码：{done} 两个都已是目标版本，\n"
     "                     {would_change} 运行一次会有改动，{unreadable} 有数据库打不开或读不了，\n"
     "                     {no_library} 数据库组件无法使用，{bad_command_line} 命令行有误。\n"},
    {Msg::kUsageRestore,
     "                     puts back the copies that the newest run which\n"
     "                     made any took before its first write; the files they\n"
     "                     replace are kept among the copies. Exit status:\n"
     "                     {done} put back, {refused} refused (in use, no copy).\n",
     "                     用最近一次做过副本的运行在第一次写入前留下的副本，\n"
     "                     把数据库恢复原样；被替换下来的文件也和副本保存在\n"
     "                     一起。退出码：{done} 已恢复，{refused} 被拒绝（正被使用、\n"
     "                     没有副本）。\n"},
    {Msg::kUsageHelp, "                     shows this text\n",
     "                     显示这段说明\n"},
    {Msg::kUsageVersion, "                     shows the tool's version and bitness\n",
     "                     显示本工具的版本和位数（32 位或 64 位）\n"},
    {Msg::kUsageRecord,
     "\n"
     "Every run appends its record to {record} beside the databases: a\n"
     "header with the time, version, process id and command line, everything\n"
     "the run printed, and a closing line with its exit status. A second copy\n"
     "waits while one runs (the lock file of the guard is {lock_file}), and a\n"
     "run that did not finish is reported by the next one, from the run's\n"
     "state in the tool's own folder {data_folder}.\n",
     "\n"
     "每次运行都会把记录追加到数据库旁边的 {record}：开头写明时间、版本、\n"
     "进程号和命令行，然后是运行时输出的全部内容，最后一行写明退出码。\n"
     "一个 dbupgrade 正在运行时，再启动的 dbupgrade 会等它结束（防止同时\n"
     "运行用的锁文件是 {lock_file}）；没有正常结束的运行，下次运行时会根据\n"
     "本工具自己的文件夹 {data_folder} 里保存的运行状态报告出来。\n"},
    {Msg::kVersion,
     "dbupgrade {version} ({bitness})\n"
     "brings {main} to version {main_version} and {arbitrage} to version {arbitrage_version}\n",
     "dbupgrade {version}（{bitness}）\n"
     "把 {main} 升级到版本 {main_version}，把 {arbitrage} 升级到版本 {arbitrage_version}\n"},
    {Msg::kNotANumber,
     "dbupgrade: {arguments} is not a number: the only argument is a start version, such as 31; "
     "nothing was run\n",
     "dbupgrade：{arguments} 不是数字：唯一的参数是起始版本，比如 31；什么都没有运行\n"},
    {Msg::kWordNotAlone,
     "dbupgrade: {arguments}: {word} is one of the tool's words, which come alone; nothing was "
     "run\n",
     "dbupgrade：{arguments}：{word} 是本工具的命令，只能单独使用；什么都没有运行\n"},

    {Msg::kLibraryUnusable, "dbupgrade: cannot use the database library {library}: {reason}\n",
     "dbupgrade：无法使用数据库组件 {library}：{reason}\n"},
    {Msg::kArbitrageLibraryUnusable,
     "dbupgrade: cannot use the database library {library} for {arbitrage}: {reason}; the main "
     "upgrade above is done, {arbitrage} was not touched\n",
     "dbupgrade：无法为 {arbitrage} 使用数据库组件 {library}：{reason}；上面主数据库的升级"
     "已经完成，{arbitrage} 没有改动\n"},
    {Msg::kFactoryGaveNoConnection, "{factory} returned no connection",
     "{factory} 没有返回数据库连接"},
    {Msg::kNoLibraryOrDamaged, "{said}, or {library} is damaged: reinstall the client",
     "{said}，或者 {library} 已损坏：请重新安装客户端"},
    {Msg::kDamagedLibrary, "{said}: reinstall the client", "{said}：请重新安装客户端"},
    {Msg::kNotTheClientsLibrary,
     "{said}; this is not the client's {library}: put {tool} in the client's own folder",
     "{said}；这不是客户端的 {library}：请把 {tool} 放到客户端自己的文件夹里"},
    {Msg::kNoExport, "no export {factory}: {said}", "没有导出函数 {factory}：{said}"},
    {Msg::kBesideTheLibrary, "put dbupgrade.exe in the client's folder, beside its {library}",
     "请把 dbupgrade.exe 放到客户端的文件夹里，和它的 {library} 放在一起"},
    {Msg::kWithItsDlls,
     "put dbupgrade.exe in the client's own folder, with the DLLs that came with {library}",
     "请把 dbupgrade.exe 放到客户端自己的文件夹里，和 {library} 附带的 DLL 放在一起"},
    {Msg::kInstallRuntime,
     "install the {bits}-bit ({machine}) Microsoft Visual C++ Redistributable",
     "请安装 {bits} 位（{machine}）的 Microsoft Visual C++ 运行库（Redistributable）"},
    {Msg::kInstallRuntimeAndDlls,
     "install the {bits}-bit ({machine}) Microsoft Visual C++ Redistributable for {runtime}, and "
     "put dbupgrade.exe in the client's own folder, with the DLLs that came with {library}",
     "请为 {runtime} 安装 {bits} 位（{machine}）的 Microsoft Visual C++ 运行库（Redistributable），"
     "再把 dbupgrade.exe 放到客户端自己的文件夹里，和 {library} 附带的 DLL 放在一起"},
    {Msg::kNeedsMissingDll,
     "it is in the tool's folder {folder} but needs {names}, which is neither there nor in the "
     "system folder: {advice}",
     "它在本工具的文件夹 {folder} 里，但它需要的 {names} 既不在那里，也不在系统文件夹里："
     "{advice}"},
    {Msg::kNeedsMissingDlls,
     "it is in the tool's folder {folder} but needs {names}, which are neither there nor in the "
     "system folder: {advice}",
     "它在本工具的文件夹 {folder} 里，但它需要的 {names} 都既不在那里，也不在系统文件夹里："
     "{advice}"},
    {Msg::kNeedsDllOfOtherBitness,
     "it is a {bits} library like this dbupgrade.exe, but {names}, which it needs, is of the "
     "other bitness or not a DLL: {advice}",
     "它和这个 dbupgrade.exe 一样是 {bits}的 DLL，但它需要的 {names} 位数不同，或者不是 DLL："
     "{advice}"},
    {Msg::kNeedsDllsOfOtherBitness,
     "it is a {bits} library like this dbupgrade.exe, but {names}, which it needs, are of the "
     "other bitness or not a DLL: {advice}",
     "它和这个 dbupgrade.exe 一样是 {bits}的 DLL，但它需要的 {names} 位数不同，或者不是 DLL："
     "{advice}"},
    {Msg::kFolderInItsPlace,
     "it is a folder in the tool's folder {folder}, not a library: {advice}",
     "在本工具的文件夹 {folder} 里，它是一个文件夹，不是 DLL：{advice}"},
    {Msg::kNotInToolsFolder, "it is not in the tool's folder {folder}: {advice}",
     "它不在本工具的文件夹 {folder} 里：{advice}"},
    {Msg::kNeedsUnfoundDll,
     "it is in the tool's folder {folder} but needs another DLL that cannot be found: {advice}",
     "它在本工具的文件夹 {folder} 里，但它需要的另一个 DLL 找不到：{advice}"},
    {Msg::kLibraryOfOtherBitness,
     "{library} is a {bits} library and this dbupgrade.exe is {tool_bits}: use the {bits} build",
     "{library} 是 {bits}的 DLL，而这个 dbupgrade.exe 是 {tool_bits}的：请换用 {bits}的版本"},
    {Msg::kSameBitnessYetRefused,
     "it is a {bits} library like this dbupgrade.exe, so a DLL it needs is of the other bitness "
     "or not a DLL, or {library} is damaged: {advice}",
     "它和这个 dbupgrade.exe 一样是 {bits}的 DLL，所以是它需要的某个 DLL 位数不同或不是 DLL，"
     "或者 {library} 已损坏：{advice}"},
    {Msg::kNotARegularFile, "not a regular file", "不是普通文件"},
    {Msg::kNotASharedObject, "not a shared object", "不是共享库文件"},
    {Msg::kSharedObjectForOtherMachine,
     "a shared object for another kind of machine than this tool",
     "是为另一种机器编译的共享库，和本工具不匹配"},
    {Msg::kProgramHeadersOutside, "damaged: its program header table is not within the file",
     "已损坏：它的程序头表超出了文件范围"},
    {Msg::kCutShortWhileRead, "cut short while being read", "读取时发现文件不完整"},
    {Msg::kSegmentsPastTheEnd, "cut short: its loadable segments reach past the end of the file",
     "文件不完整：它的可加载段超出了文件末尾"},
    {Msg::kCannotBeLoaded, "cannot be loaded", "无法加载"},
    {Msg::kFactoryIsNull, "{factory} is null", "{factory} 是空的"},
    {Msg::kNoOwnFolder, "cannot find the tool's own folder: {reason}",
     "找不到本工具自己的文件夹：{reason}"},

    {Msg::kVersionUnreadable,
     "dbupgrade: the version of {database} cannot be read ({why}): a run from version {version} "
     "would insert every step's rows again; nothing was done\n",
     "dbupgrade：读不出 {database} 的版本（{why}）：从版本 {version} 开始运行会把每一步的"
     "数据再插入一遍；什么都没有做\n"},
    {Msg::kVerinfoWithoutRow, "its verinfo table holds no row", "它的 verinfo 表里没有任何一行"},
    {Msg::kTableQueryFailed, "the query of its tables failed", "查询它有哪些表时失败了"},
    {Msg::kSkipsSteps,
     "dbupgrade: {database} is at {recorded}; starting at {start} skips {steps}\n",
     "dbupgrade：{database} 的版本是 {recorded}；从 {start} 开始会跳过{steps}\n"},
    {Msg::kRepeatsStep,
     "dbupgrade: {database} is at {recorded}; starting at {start} runs {steps} again, so its rows "
     "may be inserted twice\n",
     "dbupgrade：{database} 的版本是 {recorded}；从 {start} 开始会再次运行{steps}，"
     "这一步的数据可能被插入两次\n"},
    {Msg::kRepeatsSteps,
     "dbupgrade: {database} is at {recorded}; starting at {start} runs {steps} again, so their "
     "rows may be inserted twice\n",
     "dbupgrade：{database} 的版本是 {recorded}；从 {start} 开始会再次运行{steps}，"
     "这些步骤的数据可能被插入两次\n"},
    {Msg::kStep, "step {step}", "第 {step} 步"},
    {Msg::kTwoSteps, "steps {first} and {last}", "第 {first} 和第 {last} 步"},
    {Msg::kStepsFromTo, "steps {first} to {last}", "第 {first} 到第 {last} 步"},

    {Msg::kWaitingForHolder,
     "dbupgrade: another dbupgrade is running in this folder (process {pid}, started {started}); "
     "waiting for it to finish (Ctrl+C stops waiting; nothing has been touched)\n",
     "dbupgrade：这个文件夹里另一个 dbupgrade 正在运行（进程 {pid}，{started} 开始）；"
     "等它结束后再继续（按 Ctrl+C 可停止等待；现在还什么都没有改动）\n"},
    {Msg::kWaiting,
     "dbupgrade: another dbupgrade is running in this folder; waiting for it to finish (Ctrl+C "
     "stops waiting; nothing has been touched)\n",
     "dbupgrade：这个文件夹里另一个 dbupgrade 正在运行；等它结束后再继续（按 Ctrl+C "
     "可停止等待；现在还什么都没有改动）\n"},
    {Msg::kNoGuard,
     "dbupgrade: cannot guard this folder against a second copy ({reason}); nothing was done\n",
     "dbupgrade：无法防止另一个 dbupgrade 同时在这个文件夹里运行（{reason}）；什么都没有做\n"},
    {Msg::kRecordNotKept,
     "dbupgrade: cannot keep the run record {record} in this folder ({reason}); the run goes on "
     "without it\n",
     "dbupgrade：无法在这个文件夹里保存运行记录 {record}（{reason}）；这次运行不留记录，"
     "照常继续\n"},
    {Msg::kRecordNotWritten,
     "dbupgrade: cannot write the run record {record} ({reason}); the run goes on without it\n",
     "dbupgrade：无法写入运行记录 {record}（{reason}）；这次运行不再写记录，照常继续\n"},
    {Msg::kRecordNotReadToEnd, "it could not be read to its end", "无法读到文件末尾"},
    {Msg::kStateNotWritten,
     "dbupgrade: cannot write the run's state ({why}); the run goes on, but the next run may not "
     "tell how this one ended\n",
     "dbupgrade：无法写入运行状态（{why}）；运行照常继续，但下次运行可能无法知道这次是怎样"
     "结束的\n"},

    {Msg::kCutRunOf, "dbupgrade: the run of {started} (process {pid}) {undone}\n",
     "dbupgrade：{started} 开始的那次运行（进程 {pid}）{undone}\n"},
    {Msg::kCutRunOfUnknownTime, "dbupgrade: the run of an unknown time (process {pid}) {undone}\n",
     "dbupgrade：开始时间不明的那次运行（进程 {pid}）{undone}\n"},
    {Msg::kStoppedBeforeOpening, "stopped before it opened a database; nothing was changed",
     "在打开数据库之前就停止了；什么都没有改动"},
    {Msg::kStoppedInMain,
     "stopped during the upgrade of {main}; its steps will run again, so rows may be inserted "
     "twice: check the lists",
     "在升级 {main} 时停止了；它的步骤会再运行一遍，数据可能被插入两次：请检查各个列表"},
    {Msg::kStoppedInArbitrage,
     "stopped during the upgrade of {arbitrage}, after {main}'s had run to its stamp; "
     "{arbitrage}'s steps will run again, and those it had done fail and are reported",
     "在 {main} 已经升级到写入版本号之后、升级 {arbitrage} 时停止了；{arbitrage} "
     "的步骤会再运行一遍，已经做过的那些会失败并被列出"},
    {Msg::kStoppedAfterStamps,
     "stopped after both upgrades had run to their stamps; no step will run again unless a stamp "
     "failed",
     "在两个数据库都升级到写入版本号之后停止了；除非有版本号没写成功，否则不会再运行任何步骤"},
};
