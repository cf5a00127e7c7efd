// The table of every line of the tool's own, English and Chinese side by
// side: one unit, over 400 lines, so that a translation is read beside its
// original.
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
     "Each database is copied into {copies_folder} before the run's first\n"
     "write to it, and put back from its copy when its upgrade does not write\n"
     "its version stamp: every run is whole or nothing. Every statement that\n"
     "fails is listed and the run goes on. Exit status: {done} each database here\n"
     "reached its stamp; {no_library} the library cannot be used; {bad_command_line} a bad "
     "command line;\n"
     "{refused} refused, nothing changed, try again later (a database in use, another\n"
     "copy running); {needs_person} refused, nothing changed, needs a person (not a\n"
     "client folder, no write access, no room, a version that cannot be read);\n"
     "{put_back} a database was put back, or the run was stopped; {cut_run} a run cut short\n"
     "awaits a choice ({restore_word}, or a start version); {half_upgrade} a half upgrade is\n"
     "left: close the client and run dbupgrade again.\n"
     "\n",
     "用法：dbupgrade [起始版本]\n"
     "      dbupgrade {status_word}\n"
     "      dbupgrade {restore_word}\n"
     "\n"
     "升级当前文件夹里交易客户端的数据库：把 {main} 升级到版本 {main_version}，\n"
     "把 {arbitrage} 升级到版本 {arbitrage_version}。客户端的数据库组件 {library}\n"
     "必须和本程序放在同一个文件夹里。每个数据库在本次运行第一次写入之前，\n"
     "都会先备份到 {copies_folder}；升级没能写入版本号时，就用这份备份把它\n"
     "还原：每次运行要么全部完成，要么保持原样。执行失败的语句都会列出来，\n"
     "运行照常继续。退出码（ERRORLEVEL）：{done} 每个数据库都已升级完成；\n"
     "{no_library} 数据库组件无法使用；{bad_command_line} 命令行有误；{refused} 被拒绝，"
     "未做任何改动，\n"
     "稍后再试（数据库正被占用、另一个 dbupgrade 正在运行）；{needs_person} 被拒绝，\n"
     "未做任何改动，需要人工处理（不是客户端的文件夹、没有写权限、磁盘空间不够、\n"
     "读不出版本号）；{put_back} 有数据库已用备份还原，或运行被中止；{cut_run} 上次运行\n"
     "中断后数据库被改动过，需人工处理（{restore_word}，或给出起始版本）；\n"
     "{half_upgrade} 有数据库只升级了一半：请完全退出客户端，再运行一次 dbupgrade。\n"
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
     "                     something, {later} try again later (a companion file\n"
     "                     beside a database), {needs_person} needs a person (a database\n"
     "                     cannot be opened or read, not a client folder, no room),\n"
     "                     {cut_run} a run cut short awaits a choice, {half_upgrade} a put-back is "
     "pending,\n"
     "                     {no_library} the library cannot be used, {bad_command_line} a bad "
     "command line.\n",
     "                     显示两个数据库现在的版本，以及运行一次会做什么，\n"
     "                     不做任何改动。退出码：{done} 两个都已是目标版本，\n"
     "                     {would_change} 运行一次会有改动，{later} 稍后再试（有数据库旁边\n"
     "                     留有临时文件），{needs_person} 需要人工处理（有数据库打不开\n"
     "                     或读不出、不是客户端的文件夹、磁盘空间不够、上次升级\n"
     "                     失败已还原），{cut_run} 上次运行中断后数据库被改动过，\n"
     "                     需人工处理，{half_upgrade} 有数据库等待还原，\n"
     "                     {no_library} 数据库组件无法使用，{bad_command_line} 命令行有误。\n"},
    {Msg::kUsageRestore,
     "                     puts back the copies that the earliest run left\n"
     "                     unfinished took before its first write, or else those\n"
     "                     of the newest run which made any; the files they\n"
     "                     replace are kept among the copies. Exit status:\n"
     "                     {done} put back, {refused} try again later (in use),\n"
     "                     {needs_person} needs a person (no copy), {put_back} stopped after it\n"
     "                     put a database back.\n",
     "                     用最早一次没有做完的运行在第一次写入前留下的备份\n"
     "                     （没有的话，用最近一次做过备份的运行留下的）还原\n"
     "                     数据库；被替换下来的文件保存在备份旁边。\n"
     "                     退出码：{done} 已还原，{refused} 稍后再试（正被占用），\n"
     "                     {needs_person} 需要人工处理（没有备份），{put_back} 还原了一个\n"
     "                     数据库之后被中止。\n"},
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
     "PID 和命令行，然后是运行时输出的全部内容，最后一行写明退出码。\n"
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
    {Msg::kNotADatabase, "not a database of the library's engine", "不是数据库引擎的数据库文件"},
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

    {Msg::kOtherBuildMissing,
     "dbupgrade: {library} is a {library_bits} library and this {tool} is {tool_bits}, "
     "and the {library_bits} build {other} is not beside it in {folder}: unpack the whole desk "
     "package into the client's folder; nothing was changed\n",
     "dbupgrade：{library} 是 {library_bits}的 DLL，而这个 {tool} 是 {tool_bits}的，"
     "它所在的 {folder} 里又没有 {library_bits}的 {other}：请把整个升级包解压到客户端的文件夹里；"
     "本次未做任何改动\n"},
    {Msg::kOtherBuildRefused,
     "dbupgrade: {library} is a {library_bits} library, but {other} beside this {tool} in "
     "{folder} is not the {library_bits} build that came with it ({why}): unpack the desk package "
     "into the client's folder again; {other} was not started and nothing was changed\n",
     "dbupgrade：{library} 是 {library_bits}的 DLL，但 {folder} 里这个 {tool} 旁边的 "
     "{other} 不是和它一起发布的 {library_bits}版本（{why}）：请重新把升级包解压到客户端的文件夹里；"
     "没有启动 {other}，本次未做任何改动\n"},
    {Msg::kOtherBuildIsALink, "it is a link, not the file itself", "它是一个链接，不是文件本身"},
    {Msg::kOtherBuildNotPackedWithThis, "its contents are not those packed with this program",
     "它的内容与和本程序一起打包的不同"},
    {Msg::kOtherBuildNotStarted,
     "dbupgrade: {library} is a {library_bits} library, and the {library_bits} build {other} "
     "cannot be started: {reason}; nothing was changed\n",
     "dbupgrade：{library} 是 {library_bits}的 DLL，但无法启动 {library_bits}的 {other}：{reason}；"
     "本次未做任何改动\n"},

    {Msg::kVersionUnreadable,
     "dbupgrade: the version of {database} cannot be read ({why}): a run from version {version} "
     "would insert every step's rows again; nothing was done\n",
     "dbupgrade：读不出 {database} 的版本号（{why}），文件可能已损坏。为避免从版本 {version} "
     "起把每一步的数据再插入一遍，未做任何改动，请联系技术支持。\n"},
    {Msg::kVerinfoWithoutRow, "its verinfo table holds no row", "它的 verinfo 表里没有任何一行"},
    {Msg::kTableQueryFailed, "the query of its tables failed", "查询它有哪些表时失败了"},
    {Msg::kNoVerinfoRefused,
     "dbupgrade: {database} has no verinfo table, so its version can never be written: every run "
     "would upgrade it only to put it back; nothing was done. Contact support\n",
     "dbupgrade：{database} 里没有 verinfo 表，版本号永远写不进去：每次运行都只会升级后又还原；"
     "什么都没有做。请联系技术支持\n"},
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
     "waiting for it to finish (waits at most {minutes} minutes; Ctrl+C stops waiting; nothing "
     "has been touched)\n",
     "dbupgrade：这个文件夹里另一个 dbupgrade 正在运行（PID {pid}，{started} 开始）；"
     "等它结束后再继续（最多等 {minutes} 分钟；按 Ctrl+C 可停止等待；本次尚未做任何改动）\n"},
    {Msg::kWaiting,
     "dbupgrade: another dbupgrade is running in this folder; waiting for it to finish (waits at "
     "most {minutes} minutes; Ctrl+C stops waiting; nothing has been touched)\n",
     "dbupgrade：这个文件夹里另一个 dbupgrade 正在运行；等它结束后再继续（最多等 {minutes} "
     "分钟；按 Ctrl+C 可停止等待；本次尚未做任何改动）\n"},
    {Msg::kWaitingForOtherProgram,
     "dbupgrade: another program ({program}, process {pid}) has locked this folder; waiting for "
     "it to finish (waits at most {minutes} minutes; Ctrl+C stops waiting; nothing has been "
     "touched)\n",
     "dbupgrade：另一个程序（{program}，PID {pid}）锁住了这个文件夹；等它结束后再继续（最多等 "
     "{minutes} 分钟；按 Ctrl+C 可停止等待；本次尚未做任何改动）\n"},
    {Msg::kNoGuard,
     "dbupgrade: cannot guard this folder against a second copy ({reason}); nothing was done\n",
     "dbupgrade：无法防止另一个 dbupgrade 同时在这个文件夹里运行（{reason}）；什么都没有做\n"},
    {Msg::kGuardHeldTooLong, "another run held this folder for {minutes} minutes",
     "另一次运行占用这个文件夹已有 {minutes} 分钟"},
    {Msg::kGaveUpWaiting,
     "dbupgrade: {held}, as long as a copy waits; nothing was changed: run dbupgrade again "
     "later\n",
     "dbupgrade：{held}，已到最长等待时间；什么都没有改动，请稍后再运行 dbupgrade\n"},
    {Msg::kStoppedWaiting,
     "dbupgrade: {cause} stopped the run while it waited for the other run; nothing was "
     "changed\n",
     "dbupgrade：{cause}中止了运行（当时正在等待另一次运行结束）；什么都没有改动\n"},
    {Msg::kGuardLost,
     "dbupgrade: this run no longer holds the folder's guard ({reason}), so a copy on another "
     "computer could start here; the run stops as on Ctrl+C\n",
     "dbupgrade：这次运行已经不再持有这个文件夹的防重复运行锁（{reason}），另一台电脑上的 "
     "dbupgrade 可能会在这里开始运行；像按了 Ctrl+C 一样到此停止\n"},
    {Msg::kStoppedBefore,
     "dbupgrade: {cause} stopped the run before statement {statement} of the upgrade of "
     "{database}\n",
     "dbupgrade：{cause}中止了运行（在 {database} 升级的第 {statement} 条语句之前）\n"},
    {Msg::kAnotherProgramWrote,
     "dbupgrade: {database} was written by {programs} during the run, before statement "
     "{statement} of its upgrade: no further statement ran and nothing was put back, so that "
     "program's change stays, and its copy is kept. Either put back the copies made before this "
     "run with \"dbupgrade --restore\" (the file as it is now is kept beside them), or run "
     "\"dbupgrade <version>\" with the version to start from, which runs the steps from that "
     "number on\n",
     "dbupgrade：运行期间，在 {database} 升级的第 {statement} 条语句之前，"
     "{programs}写入了这个数据库：没有再执行任何语句，也没有还原，那个程序的改动还在，"
     "备份也留着。请联系技术支持：可以用“dbupgrade "
     "--restore”还原到这次运行之前（现在的文件会移到 replaced-by-restore）；"
     "或者运行“dbupgrade <起始版本>”，从给出的版本号开始运行各个步骤\n"},
    {Msg::kCommitUnfinished,
     "dbupgrade: statement {statement} of the upgrade of {database} ran, but {journal} shows "
     "that its commit did not complete, and the engine would undo it at its next read: no further "
     "statement runs, and {database} is not taken as upgraded\n",
     "dbupgrade：{database} 升级的第 {statement} 条语句执行了，但 {journal} 表明它的提交没有"
     "完成，数据库引擎下次读取时会撤销它：不再执行任何语句，{database} 也不算升级完成\n"},
    {Msg::kCommitUnfinishedAtClose,
     "dbupgrade: the library closed {database}, but {journal} shows that its last commit did not "
     "complete, and the engine would undo it at its next read: {database} is not taken as "
     "upgraded\n",
     "dbupgrade：数据库库已关闭 {database}，但 {journal} 表明它最后一次提交没有完成，数据库引擎"
     "下次读取时会撤销它：{database} 不算升级完成\n"},
    {Msg::kStampFailed,
     "dbupgrade: the version stamp of {database}, statement {statement} of its upgrade, failed: "
     "the library's Execute returned {code}, so {database} does not count as "
     "upgraded{read_only}; {room}\n",
     "dbupgrade：{database} 的版本号没有写成功（升级的第 {statement} 条语句，数据库组件的 Execute "
     "返回 {code}），所以 {database} 不算升级完成{read_only}；{room}\n"},
    {Msg::kIsReadOnly, "; {database} is read-only", "；{database} 是只读的"},
    {Msg::kRoomOnTheVolume, "{free} bytes are free on the volume of this folder",
     "这个文件夹所在的磁盘还有 {free} 字节可用"},
    {Msg::kRoomOnTheVolumeUnknown,
     "the room free on the volume of this folder cannot be told ({reason})",
     "无法知道这个文件夹所在的磁盘还有多少可用空间（{reason}）"},
    {Msg::kStopped, "dbupgrade: {cause} stopped the run\n", "dbupgrade：{cause}中止了运行\n"},
    {Msg::kCauseCtrlC, "Ctrl+C", "按下 Ctrl+C 键"},
    {Msg::kCauseCtrlBreak, "Ctrl+Break", "按下 Ctrl+Break 键"},
    {Msg::kCauseTerminate, "SIGTERM", "SIGTERM 信号"},
    {Msg::kCauseHangUp, "SIGHUP (the terminal closed)", "SIGHUP 信号（终端已关闭）"},
    {Msg::kCauseConsoleEnding, "the console's end", "命令提示符窗口关闭"},
    {Msg::kLockFileMoved, "deleted, renamed or replaced while this run held it",
     "在这次运行持有它的时候被删除、改名或替换了"},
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
    {Msg::kResultNotWritten,
     "dbupgrade: cannot write the result file {file} ({reason}); the exit status tells how the "
     "run ended\n",
     "dbupgrade：无法写入结果文件 {file}（{reason}）；这次运行的结果以退出码为准\n"},

    {Msg::kCutRunOf, "dbupgrade: the run of {started} (process {pid}) {undone}\n",
     "dbupgrade：{started} 开始的那次运行（PID {pid}）{undone}\n"},
    {Msg::kCutRunOfUnknownTime, "dbupgrade: the run of an unknown time (process {pid}) {undone}\n",
     "dbupgrade：开始时间不明的那次运行（PID {pid}）{undone}\n"},
    {Msg::kStoppedBeforeOpening, "stopped before it opened a database; nothing was changed",
     "在打开数据库之前就停止了；什么都没有改动"},
    {Msg::kStoppedInMain,
     "stopped during the upgrade of {main}, having run no statement but a version stamp; nothing "
     "needs putting back",
     "在升级 {main} 时停止了，此前除了写版本号之外没有执行任何语句；不需要还原"},
    {Msg::kStoppedInArbitrage,
     "stopped during the upgrade of {arbitrage}, having run no statement but version stamps; "
     "nothing needs putting back",
     "在升级 {arbitrage} 时停止了，此前除了写版本号之外没有执行任何语句；不需要还原"},
    {Msg::kStoppedAfterStamps,
     "stopped after both upgrades had run to their stamps; no step will run again unless a stamp "
     "failed",
     "在两个数据库都升级到写入版本号之后停止了；除非有版本号没写成功，否则不会再运行任何步骤"},
    {Msg::kRunOf, "the run of {started}", "{started} 开始的那次运行"},
    {Msg::kRunOfUnknownTime, "the run of an unknown time", "开始时间不明的那次运行"},
    {Msg::kInParentheses, " ({what})", "（{what}）"},
    {Msg::kAnotherProgram, "another program", "另一个程序"},
    {Msg::kAProgram, "a program", "某个程序"},
    {Msg::kProgramProcess, "{program} (process {pid})", "{program}（PID {pid}）"},
    {Msg::kFileSystemType, "type {number}", "类型 {number}"},

    {Msg::kCannotSeeEveryProgram,
     "dbupgrade: cannot see every program that may have {file} open ({reason}); going on\n",
     "dbupgrade：无法查看所有可能打开了 {file} 的程序（{reason}）；继续运行\n"},
    {Msg::kOpenLookingAgain,
     "dbupgrade: {file} is open in {programs}; looking again for a few seconds\n",
     "dbupgrade：{file} 正被{programs}占用；几秒钟内再检查几次……\n"},
    {Msg::kCannotLookAt, "dbupgrade: cannot look at {file} ({reason}); nothing was done\n",
     "dbupgrade：无法查看 {file}（{reason}）；什么都没有做\n"},
    {Msg::kNotTheClientsFolder,
     "dbupgrade: no {file} in {folder}: this is not the client's folder; nothing was done\n",
     "dbupgrade：{folder} 中没有 {file}，这不是客户端的文件夹，未做任何改动。"
     "请在客户端的文件夹中运行 dbupgrade。\n"},
    {Msg::kInUseRefused,
     "dbupgrade: {file} is open in {programs}: close the client and run dbupgrade again; nothing "
     "was done\n",
     "dbupgrade：{file} 正被{programs}占用，未做任何改动。"
     "请完全退出客户端（包括任务栏右下角的图标）后重新运行 dbupgrade。\n"},
    {Msg::kCannotRead, "dbupgrade: cannot read {file} ({reason}); nothing was done\n",
     "dbupgrade：无法读取 {file}（{reason}）；什么都没有做\n"},
    {Msg::kDatabaseNotPlain,
     "dbupgrade: {file} is not upgraded where it is ({reason}): putting it back would replace "
     "the name, not the file it leads to; nothing was done\n",
     "dbupgrade：不在原处升级 {file}（{reason}）：还原时只会替换这个文件名，"
     "而不是它指向的文件；什么都没有做\n"},
    {Msg::kDatabaseRedirected,
     "dbupgrade: Windows redirects the client's writes in this folder: the client uses "
     "{redirected}, not {here}, which a run would upgrade instead; nothing was done. Have support "
     "move the client's files back here (or install the client where its users may write), then "
     "run dbupgrade again\n",
     "dbupgrade：Windows 把客户端在这个文件夹里的写入重定向到了别处：客户端用的是 {redirected}，"
     "而不是运行时会升级的 {here}；什么都没有做。请技术支持把客户端的文件移回这里（或把客户端"
     "安装到用户可以写入的文件夹），再运行 dbupgrade\n"},
    {Msg::kRoomUnknown,
     "dbupgrade: cannot tell the room left for the copies of the databases ({reason}); nothing "
     "was done\n",
     "dbupgrade：无法知道磁盘上还有多少空间可以存放数据库的备份（{reason}）；什么都没有做\n"},
    {Msg::kNoRoom,
     "dbupgrade: no room for the copies of the databases: {needed} bytes are needed in {folder}, "
     "{free} are free; nothing was done\n",
     "dbupgrade：磁盘空间不够存放数据库的备份：{folder} 需要 {needed} 字节，现在只有 {free} "
     "字节可用；什么都没有做\n"},
    {Msg::kCopyFailed,
     "dbupgrade: cannot copy {database} before its upgrade ({reason}); {database} was not "
     "touched\n",
     "dbupgrade：升级之前无法备份 {database}（{reason}）；{database} 没有动过\n"},

    {Msg::kCannotWatchCtrlC, "dbupgrade: cannot watch for Ctrl+C ({reason}); the run goes on\n",
     "dbupgrade：无法处理 Ctrl+C（{reason}）；运行照常继续\n"},
    {Msg::kConsoleClosed, "the console window was closed", "命令提示符窗口被关闭了"},
    {Msg::kLoggedOff, "the user logged off", "用户注销了"},
    {Msg::kShuttingDown, "the system is shutting down", "系统正在关机"},
    {Msg::kStopsHere, "dbupgrade: {what}: the run stops here\n",
     "dbupgrade：{what}：运行到此停止\n"},
    {Msg::kStopsDuringUpgrade,
     "dbupgrade: {what} during the upgrade of {database}, {when}: the run stops here, {after}\n",
     "dbupgrade：升级 {database} 时{what}（{when}）：运行到此停止，{after}\n"},
    {Msg::kBeforeItsFirstStatement, "before its first statement", "还没有执行第一条语句"},
    {Msg::kAtStep, "at step {step}, before statement {statement}",
     "在第 {step} 步，第 {statement} 条语句之前"},
    {Msg::kNextRunPutsBack, "and the next run puts {database} back from its copy",
     "下次运行会用备份还原 {database}"},
    {Msg::kWasNotChanged, "and {database} was not changed", "{database} 没有改动"},

    {Msg::kCannotPutBack,
     "dbupgrade: cannot put {database} back from its copy in {folder} ({reason}); its half "
     "upgrade is left: the next run puts it back\n",
     "dbupgrade：无法用 {folder} 中的备份还原 {database}（{reason}），目前处于升级一半的状态；"
     "下次运行会先还原。\n"},
    {Msg::kCopyUnverified,
     "dbupgrade: {copy} is not the copy this tool made of {database} ({why}): nothing was put "
     "back and {database} is left as it is, half upgraded; contact support\n",
     "dbupgrade：{copy} 不是本工具为 {database} 做的备份（{why}）：没有还原任何文件，"
     "{database} 保持现状，只升级了一半；请联系技术支持\n"},
    {Msg::kRestoreCopyUnverified,
     "dbupgrade: {copy} is not the copy this tool made of {database} ({why}): --restore put "
     "nothing back; contact support\n",
     "dbupgrade：{copy} 不是本工具为 {database} 做的备份（{why}）：--restore "
     "没有还原任何文件；请联系技术支持\n"},
    {Msg::kCopyNoManifest, "its folder has no manifest that can be read",
     "它所在的文件夹没有可读的清单"},
    {Msg::kCopyNotRecorded, "the manifest does not record it", "清单里没有记录它"},
    {Msg::kCopyDiffersFromManifest, "its bytes differ from those the manifest recorded",
     "它的内容和清单记录的不一致"},
    {Msg::kCopyCannotBeChecked, "it cannot be read ({reason})", "无法读取它（{reason}）"},
    {Msg::kStateLostHalfUpgrade,
     "dbupgrade: the tool's state is gone or cannot be read, and the manifest in {folder} says "
     "that the run which made it left {database} half upgraded: nothing was touched, so that no "
     "step runs twice; run \"dbupgrade <version>\" with the version to start from, or contact "
     "support\n",
     "dbupgrade：本工具的状态文件不见了或读不出，而 {folder} "
     "里的清单表明做这份备份的那次运行让 {database} 只升级了一半：为避免重复执行步骤，"
     "本次没有做任何改动；请运行“dbupgrade <起始版本>”，或联系技术支持\n"},
    {Msg::kStateLostManifestUnread,
     "dbupgrade: the tool's state is gone or cannot be read, and so is the manifest in {folder}, "
     "so whether the run which made it finished is not known: nothing was touched, so that no "
     "step runs twice; run \"dbupgrade <version>\" with the version to start from, or contact "
     "support\n",
     "dbupgrade：本工具的状态文件和 {folder} 里的清单都不见了或读不出，"
     "无法知道做这份备份的那次运行是否做完：为避免重复执行步骤，本次没有做任何改动；"
     "请运行“dbupgrade <起始版本>”，或联系技术支持\n"},
    {Msg::kHalfUpgradeLeft,
     "dbupgrade: {database} {why}, so its half upgrade is left as it is: close the client and run "
     "dbupgrade again\n",
     "dbupgrade：{database} {why}，暂时无法还原，目前处于升级一半的状态。"
     "请完全退出客户端后再运行一次 dbupgrade。\n"},
    {Msg::kIsOpenIn, "is open in {programs}", "正被{programs}占用"},
    {Msg::kCannotBeLookedAt, "cannot be looked at ({reason})", "无法查看（{reason}）"},
    {Msg::kChangedSince, "has changed since the tool's last statement",
     "在本工具执行最后一条语句之后被改动过"},
    {Msg::kReplacedSinceCopy,
     "is another file than the one the tool copied: it was put in its place since",
     "已不是本工具备份时的那个文件：之后有别的文件被放到了它的位置上"},
    {Msg::kCannotTellSince, "cannot be told to be as the tool's last statement left it ({reason})",
     "无法判断它是否还是本工具最后一条语句之后的样子（{reason}）"},
    {Msg::kKeptInWriteAheadLog, "the engine keeps its changes in a write-ahead log",
     "数据库引擎把它的改动记在预写日志里"},
    {Msg::kCounterNoEvidence, "its change counter stopped moving with each of the tool's writes",
     "它的修改计数不再随本工具的每次写入而变化"},
    {Msg::kProgressUnread, "the record of how far that run went cannot be read",
     "那次运行进行到哪里的记录读不出来"},
    {Msg::kOnCoarseTimes,
     "lies on a FAT file system{named}, whose coarse modification times cannot tell whether it "
     "changed since",
     "位于 FAT 文件系统{named}上，它记下的修改时间太粗，看不出之后有没有被改动过"},
    {Msg::kOnNetworkShare,
     "lies on a network share{named}, where the tool cannot tell whether it changed since",
     "位于网络共享{named}上，本工具在那里看不出它之后有没有被改动过"},
    {Msg::kOnUnknownFileSystem,
     "lies on a file system the tool does not know{named}, where it cannot tell whether it "
     "changed since",
     "位于本工具不认识的文件系统{named}上，看不出它之后有没有被改动过"},
    {Msg::kCutRunChoice,
     "dbupgrade: {run} was cut during the upgrade of {database} at step {step}, and {database} "
     "{why}; nothing was touched. Either put back the copies made before that run with "
     "\"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start from, "
     "which runs the steps from that number on\n",
     "dbupgrade：{run}在升级 {database} 的第 {step} 步时中断，而 {database} {why}，"
     "本次未做任何改动。请联系技术支持；通常运行 dbupgrade --restore "
     "还原到那次运行之前（中断后写入的内容会移到 replaced-by-restore），再运行 dbupgrade。\n"},
    {Msg::kPendingChoice,
     "dbupgrade: {run} left {database} half upgraded, to be put back from its copy, and "
     "{database} {why}; nothing was touched. Either put back the copies made before that run "
     "with \"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start "
     "from, which runs the steps from that number on\n",
     "dbupgrade：{run}把 {database} 升级了一半，留待用备份还原，而 {database} {why}，"
     "本次未做任何改动。请联系技术支持；通常运行 dbupgrade --restore "
     "还原到那次运行之前（之后写入的内容会移到 replaced-by-restore），再运行 dbupgrade。\n"},
    {Msg::kCopyMissing,
     "dbupgrade: {run} left {database} half upgraded, but its copy is missing from {folder}, so "
     "it cannot be put back; nothing was touched. The way on is to run \"dbupgrade <version>\" "
     "with the version to start from, which runs the steps from that number on (\"dbupgrade "
     "--restore\" has no copy of it)\n",
     "dbupgrade：{run}把 {database} 升级了一半，但 {folder} 里没有它的备份，无法还原；"
     "本次未做任何改动。请联系技术支持：继续的办法是运行“dbupgrade <起始版本>”，"
     "从给出的版本号开始运行各个步骤（“dbupgrade --restore”也没有它的备份）\n"},
    {Msg::kPutBackDone,
     "dbupgrade: {database}, left half upgraded by {run}, was put back as it was before that run; "
     "this run upgrades it\n",
     "dbupgrade：{run}中断时 {database} 只升级了一半，现已用备份还原到升级前，接着重新升级。\n"},
    {Msg::kCannotOpenCopy,
     "dbupgrade: cannot open the copy of {database} in {folder} ({reason}); nothing was done\n",
     "dbupgrade：无法打开 {folder} 里 {database} 的备份（{reason}）；什么都没有做\n"},

    {Msg::kRestoreInUse,
     "dbupgrade: {file} is open in {programs}: close the client and run dbupgrade --restore "
     "again; nothing was done\n",
     "dbupgrade：{file} 正被{programs}占用，未做任何改动。"
     "请完全退出客户端（包括任务栏右下角的图标）后重新运行 dbupgrade --restore。\n"},
    {Msg::kNoCopyIn, "dbupgrade: no copy to put back in {folder}; nothing was done\n",
     "dbupgrade：{folder} 里没有可以用来还原的备份；什么都没有做\n"},
    {Msg::kNoCopyBecause, "dbupgrade: no copy to put back ({reason}); nothing was done\n",
     "dbupgrade：没有可以用来还原的备份（{reason}）；什么都没有做\n"},
    {Msg::kCannotRestore, "dbupgrade: cannot put {file} back from {folder} ({reason})\n",
     "dbupgrade：无法用 {folder} 里的备份还原 {file}（{reason}）\n"},
    {Msg::kRestored,
     "dbupgrade: {file} put back from its copy made by the run of {made}; the file it "
     "replaced, with what was written to it since, is kept in {kept}\n",
     "dbupgrade：已用 {made} 开始的那次运行之前的备份还原了 {file}；"
     "被替换下来的文件（含升级后写入的内容）保存在 {kept}\n"},
    {Msg::kRestoredAtVersion,
     "dbupgrade: {file} put back from its copy made by the run of {made}, at version {version} "
     "as it was then; the file it replaced, with what was written to it since, is kept in "
     "{kept}\n",
     "dbupgrade：已用 {made} 开始的那次运行之前的备份还原了 {file}，回到当时的版本 {version}；"
     "被替换下来的文件（含升级后写入的内容）保存在 {kept}\n"},
    {Msg::kRestoreFromBeforeHalfUpgrade,
     "dbupgrade: the run of {made} left {database} half upgraded: --restore puts back the "
     "copies that run made, from before it and every run after it\n",
     "dbupgrade：{made} 那次运行把 {database} 升级到一半就中断了：--restore "
     "用那次运行做的备份还原，即还原到它和之后各次运行之前的样子\n"},
    {Msg::kRestoreStopped,
     "dbupgrade: --restore stopped before putting {file} back; run dbupgrade --restore again to "
     "put it back\n",
     "dbupgrade：--restore 在还原 {file} 之前中止了；再运行一次 dbupgrade --restore "
     "即可还原它\n"},
    {Msg::kRestoreFinished,
     "dbupgrade: {file} put back from its copy in {folder}, finishing a --restore that was cut "
     "short; the file it replaced is kept in {kept}\n",
     "dbupgrade：上次 --restore 中途中断，现已用 {folder} 里的备份把 {file} 还原完毕；"
     "被替换下来的文件保存在 {kept}\n"},
    {Msg::kCannotFinishRestore,
     "dbupgrade: a --restore cut short left {file} half put back from {folder}, and it cannot be "
     "finished now ({reason}); nothing more was done\n",
     "dbupgrade：上次 --restore 中途中断，{file} 只用 {folder} 里的备份还原了一半，"
     "现在无法完成（{reason}）；没有再做任何改动\n"},

    {Msg::kSummary,
     "dbupgrade: {main} {main_outcome}; {arbitrage} {arbitrage_outcome}; {failed} failed "
     "statements; {copies}; {seconds} s\n",
     "dbupgrade：{main} {main_outcome}；{arbitrage} {arbitrage_outcome}；执行失败的语句 "
     "{failed} 条；{copies}；用时 {seconds} 秒\n"},
    {Msg::kNoCopyMade, "no copy made", "没有做备份"},
    {Msg::kCopiesIn, "copies in {folder}", "备份在 {folder}"},
    {Msg::kCopyFolderAt, "{folder} ({time})", "{folder}（{time}）"},
    {Msg::kCopiesUsedUp, "the copies went back in place and are not kept",
     "备份已用于还原，未保留"},
    {Msg::kOutcomeNotHere, "not in this folder", "不在这个文件夹里"},
    {Msg::kOutcomeNotTouched, "not touched", "没有动过"},
    {Msg::kOutcomeLeftAsItWas, "left as it was", "保持原样"},
    {Msg::kOutcomePending, "half upgraded, put-back pending", "只升级了一半，待还原"},
    {Msg::kOutcomeBegun, "half upgraded, put-back begun", "只升级了一半，还原没有做完"},
    {Msg::kOutcomeInDoubt, "half upgraded and written by another program, left as it is",
     "只升级了一半，又被别的程序写入过，保持现状"},
    {Msg::kOutcomePutBack, "put back as it was", "已还原"},
    {Msg::kOutcomeUpgraded, "{before} -> {after}", "版本 {before} → {after}"},
    {Msg::kOutcomeStampedUnread, "stamped {after}, its version before could not be read",
     "已写入版本号 {after}，升级前的版本读不出来"},
    {Msg::kOutcomeUnread, "{outcome}, its version could not be read",
     "{outcome}，它的版本读不出来"},
    {Msg::kOutcomeAt, "{outcome} (at {before})", "{outcome}（升级前为版本 {before}）"},
    {Msg::kCannotRemoveOldCopy, "dbupgrade: cannot remove an old copy ({reason})\n",
     "dbupgrade：无法删除旧的备份（{reason}）\n"},

    {Msg::kStateNotKept,
     "dbupgrade: cannot keep the run's state in this folder ({reason}); nothing was done\n",
     "dbupgrade：无法在这个文件夹里保存运行状态（{reason}）；什么都没有做\n"},
    {Msg::kStateUnreadable,
     "dbupgrade: cannot read the state that the last run left ({reason}); whether it finished is "
     "not known\n",
     "dbupgrade：读不了上次运行留下的运行状态（{reason}）；不知道上次运行是否正常结束\n"},

    {Msg::kSymbolicLink, "a symbolic link, which the tool never follows",
     "这是一个符号链接，本工具不会顺着链接去打开文件"},
    {Msg::kLinkOrReparsePoint,
     "a symbolic link or another reparse point, which the tool never follows",
     "这是一个符号链接或别的重分析点，本工具不会顺着它去打开文件"},
    {Msg::kLinkJunctionOrReparsePoint,
     "a symbolic link, a junction or another reparse point, which the tool never follows",
     "这是一个符号链接、目录联接或别的重分析点，本工具不会顺着它去打开文件"},
    {Msg::kHardLink, "more than one name leads to it (a hard link)",
     "不止一个文件名指向它（硬链接）"},
    {Msg::kNotAFolder, "not a folder", "不是文件夹"},
    {Msg::kNotAToolsFile, "not a file the tool wrote", "不是本工具写的文件"},
    {Msg::kNotAState, "not a state that this tool wrote", "不是本工具写的运行状态"},
    {Msg::kNotReadWhole, "it could not be read whole", "无法完整读出"},
    {Msg::kNothingWritten, "nothing could be written", "一点都写不进去"},
    {Msg::kNotEveryByteWritten, "not every byte could be written", "没能全部写进去"},
    {Msg::kNoRuntimeDescriptor, "no descriptor of the C runtime is left for it",
     "C 运行库已经没有可用的文件描述符"},
    {Msg::kNoRuntimeStream, "no stream of the C runtime is left for it",
     "C 运行库已经没有可用的文件流"},
    {Msg::kNoSha256, "the system could not compute its SHA-256", "系统无法计算它的 SHA-256"},
    {Msg::kFolderIsLinkOrFile, "not a folder but a link or a file", "不是文件夹，而是链接或文件"},
    {Msg::kFileIsLinkOrFolder, "not a file but a link or a folder", "不是文件，而是链接或文件夹"},
    {Msg::kFolderLock, "the lock of the folder itself", "文件夹本身的锁"},
    {Msg::kStopSignals, "the stop signals", "停止信号"},
    {Msg::kConsoleStopEvents, "the console's stop events", "命令提示符窗口的停止事件"},
    {Msg::kStatusAtTargets, "Both databases are at their target versions",
     "两个数据库都已是目标版本"},
    {Msg::kStatusRunWouldChange, "A run would change something", "运行一次会有改动"},
    {Msg::kStatusCannotBeRead, "A database cannot be opened or read", "有数据库打不开或读不了"},
    {Msg::kStatusNoVerinfo, "halvodb.dat has no verinfo table to write its version in",
     "halvodb.dat 没有可以写入版本号的 verinfo 表"},
    {Msg::kStatusRedirected, "Windows redirects the client's files to another folder",
     "Windows 把客户端的文件重定向到了另一个文件夹"},
    {Msg::kStatusCompanionBeside, "A companion file lies beside a database",
     "有数据库旁边留有 -journal、-wal 或 -shm 临时文件"},
    {Msg::kStatusInUse, "A database is in use by another program", "有数据库正被其他程序占用"},
    {Msg::kStatusNotClientFolder, "This is not the client's folder", "这不是客户端的文件夹"},
    {Msg::kStatusPutBackFromHere, "The last run from this version was put back",
     "上次从这个版本开始的升级失败，数据库已还原，需要人工处理"},
    {Msg::kStatusCopyMissing, "The copy that a put-back needs is missing", "还原需要的备份不见了"},
    {Msg::kStatusNoRoom, "There is no room for the copies of the databases",
     "磁盘空间不够存放数据库的备份"},
    {Msg::kStatusRoomUnknown, "The room left for the copies of the databases cannot be told",
     "无法知道磁盘上还有多少空间可以存放数据库的备份"},
    {Msg::kStatusAwaitsChoice, "A cut run awaits a choice",
     "上次升级中途中断且数据库之后被改动过，需要技术支持决定如何处理"},
    {Msg::kStatusRestoreToFinish, "A run would first finish a --restore cut short",
     "运行一次会先完成上次中途中断的 --restore"},
    {Msg::kStatusPutBackPending, "A put-back is pending: close the client and run dbupgrade again",
     "还有数据库等待还原：请完全退出客户端，再运行一次 dbupgrade"},
    {Msg::kStatusNotChecked, "Whether an upgrade is running in this folder could not be checked",
     "无法确认这个文件夹里是否正有升级在运行"},
    {Msg::kVerdict, "{verdict} (exit status {status}).", "{verdict}（退出码 {status}）。"},
    {Msg::kStatusUnguarded,
     "dbupgrade: cannot check for an upgrade running in this folder ({reason}); the databases are "
     "read without that check\n",
     "dbupgrade：无法确认这个文件夹里是否正有升级在运行（{reason}）；不做这项确认，直接读取"
     "数据库\n"},
    {Msg::kFolderLine, "Folder: {folder}", "文件夹：{folder}"},
    {Msg::kRestoreLeftBegunLine,
     "{file}: a --restore cut short left it half put back from {folder}; a run or --restore "
     "finishes that first",
     "{file}：上次 --restore 中途中断，它只用 {folder} 里的备份还原了一半；运行一次或 "
     "--restore 会先完成它"},
    {Msg::kUnwritableFolder, "(the current folder, whose name cannot be written here)",
     "（当前文件夹，它的名字在这里显示不出来）"},
    {Msg::kNotClientFolderDetail,
     "no {file} in {folder}: this is not the client's folder, and a run refuses it",
     "{folder} 里没有 {file}：这不是客户端的文件夹，运行时会拒绝它"},
    {Msg::kStandingLine, "{file}: {state}, target version {target}",
     "{file}：{state}，目标版本 {target}"},
    {Msg::kStandingVersion, "version {version}", "版本 {version}"},
    {Msg::kStandingNoVersionRow, "no version: verinfo has no row",
     "没有版本：verinfo 表里没有任何一行"},
    {Msg::kStandingNoVersionTable, "no version: there is no verinfo table",
     "没有版本：没有 verinfo 表"},
    {Msg::kStandingVerinfoUnread, "no version: verinfo is there, but its query gives none",
     "没有版本：有 verinfo 表，但查询读不出版本"},
    {Msg::kStandingProbeFailed, "no version: the query of its tables fails",
     "没有版本：查询它有哪些表时失败了"},
    {Msg::kStandingMissing, "file missing", "文件不存在"},
    {Msg::kStandingBesideOne, "not opened, as {companions} lies beside it",
     "没有打开，因为它旁边有 {companions}"},
    {Msg::kStandingBesideMore, "not opened, as {companions} lie beside it",
     "没有打开，因为它旁边有 {companions} 这几个文件"},
    {Msg::kStandingCannotOpen, "exists but cannot be opened", "文件在，但打不开"},
    {Msg::kStandingNotOpened, "not opened in a folder that is not the client's",
     "这不是客户端的文件夹，所以没有打开"},
    {Msg::kCompanionSize, "{name} ({size} bytes)", "{name}（{size} 字节）"},
    {Msg::kCompanionDetail,
     "the client is running, or stopped mid-write: opening it would let the engine finish its "
     "recovery, which writes the file",
     "客户端可能正在运行，或上次写入时异常退出；为不改动文件，本次检查没有打开它"},
    {Msg::kTakesSteps, "takes {steps}", "执行{steps}"},
    {Msg::kTakesNoStep, "takes no step", "不执行任何步骤"},
    {Msg::kMakesOrderTables, "creates the order tables, {columns}", "创建委托表，{columns}"},
    {Msg::kUpToDate, "up to date: a run only stamps {stamp} again",
     "已是最新：运行一次只会再写一遍版本号 {stamp}"},
    {Msg::kNewerThanTarget,
     "newer than the target: a run {actions} and stamps it back down to {stamp}",
     "比目标版本还新：运行一次会{actions}，并把版本号改回 {stamp}"},
    {Msg::kRunThenStamps, "a run {actions}, then stamps {stamp}",
     "运行一次会{actions}，然后写入版本号 {stamp}"},
    {Msg::kRunRefusesWithoutVerinfo,
     "a run refuses it: with no verinfo its version can never be written, and every upgrade "
     "would be put back",
     "运行时会拒绝它：没有 verinfo 表，版本号永远写不进去，每次升级都会被还原"},
    {Msg::kRunRefusesMain,
     "a run refuses it: from version {version} it would insert every step's rows again",
     "运行时会拒绝它：从版本 {version} 开始会把每一步的数据再插入一遍"},
    {Msg::kRunRefusesUnlooked, "a run refuses this folder while it cannot be looked at",
     "在能查看它之前，运行时会拒绝这个文件夹"},
    {Msg::kRunWouldFail,
     "a run would fail on it: the client may be holding it, or it is read-only or damaged",
     "运行时会失败：它可能正被客户端占用、是只读的，或已损坏"},
    {Msg::kRunWithoutVersionRow,
     "a run {actions}; with no version row to stamp, every run does so again",
     "运行一次会{actions}；因为没有可以写入版本号的那一行，每次运行都会再这样做一遍"},
    {Msg::kRunMakesVersionTable, "a run makes the version table, {actions}, then stamps {stamp}",
     "运行一次会创建版本表，{actions}，然后写入版本号 {stamp}"},
    {Msg::kRunDoesNotCreate, "a run does not create it: its open fails and is reported",
     "本机没有套利数据库；运行时报告的打开失败可以忽略"},
    {Msg::kRunTakesEmptyForMissing,
     "a run takes it for a missing one: it makes no copy of it and counts none of its failed "
     "statements",
     "运行时把它当作不存在：不为它做备份，也不计它的失败语句"},
    {Msg::kStandingEmpty, "an empty file, with nothing beside it",
     "一个空文件，旁边也没有别的文件"},
    {Msg::kStatusNoArbitrage,
     "halvodb.dat is at its target version, and this desk has no NewArbitrage.dat to upgrade",
     "halvodb.dat 已是目标版本，这台电脑没有需要升级的 NewArbitrage.dat"},
    {Msg::kAtStepOfItsUpgrade, "at step {step} of its upgrade", "在升级的第 {step} 步"},
    {Msg::kBeforeTheFirstStatement, "before the first statement of its upgrade",
     "在升级的第一条语句之前"},
    {Msg::kChoice,
     "a run touches nothing (exit status {status}). Either put back the copies made before that "
     "run with \"dbupgrade --restore\", or run \"dbupgrade <version>\" with the version to start "
     "from, which runs the steps from that number on",
     "运行时不会做任何改动（退出码 {status}）。请联系技术支持；通常运行 dbupgrade --restore "
     "还原到那次运行之前（之后写入的内容会移到 replaced-by-restore），再运行 dbupgrade"},
    {Msg::kCutAsLeft,
     "{run} was cut {at}, and it is exactly as that run left it: a run puts it back from its copy "
     "in {folder}, then upgrades it",
     "{run}{at}中断了，而它和那次运行留下的样子完全一样：运行一次会用 {folder} "
     "里的备份把它还原，然后升级它"},
    {Msg::kCutChanged, "{run} was cut {at}, and it {unlike}: {choice}",
     "{run}{at}中断了，而它{unlike}：{choice}"},
    {Msg::kPendingAsLeft,
     "its put-back from its copy in {folder} is pending since {run}, and it is exactly as the "
     "tool left it: a run puts it back once no other program has it open, then upgrades it",
     "{run}留下它只升级了一半，正等待用 {folder} 中的备份还原（之后未被改动）："
     "请完全退出客户端后再运行一次 dbupgrade，会先还原再升级"},
    {Msg::kPendingChanged,
     "its put-back from its copy in {folder} is pending since {run}, and it {unlike}: {choice}",
     "{run}留下它只升级了一半，正等待用 {folder} 中的备份还原，而它{unlike}：{choice}"},
    {Msg::kBegun,
     "its put-back from its copy in {folder}, begun by {run}, was cut midway: a run finishes it, "
     "then upgrades it",
     "{run}已开始用 {folder} 里的备份还原它，但做到一半中断了：运行一次会把还原做完，"
     "然后升级它"},
    {Msg::kBegunDone,
     "its put-back, begun by {run}, had put its copy in place: a run notes it done, then "
     "upgrades it",
     "{run}开始的还原已经把备份放到原处：运行一次会把还原记为已完成，然后升级它"},
    {Msg::kLeftOverInUse,
     "{run} left it half upgraded, and it is open in {programs}: a run touches nothing (exit "
     "status {status}) until no other program has it open, then puts it back from its copy",
     "{run}留下它只升级了一半，而它正被{programs}占用：在没有别的程序占用它之前，"
     "运行时什么都不会动（退出码 {status}），之后会先用备份把它还原"},
    {Msg::kCopyFolderUnlooked,
     "{run} left it to be put back from its copy, but {folder} cannot be looked at ({reason}): it "
     "cannot be put back",
     "{run}留下它等着用备份还原，但无法查看 {folder}（{reason}）：无法还原它"},
    {Msg::kCopyNotHeld,
     "{run} left it to be put back from its copy, but {folder} does not hold its copy: it cannot "
     "be put back, and a run touches nothing (exit status {status}); run \"dbupgrade <version>\" "
     "with the version to start from, which runs the steps from that number on (\"dbupgrade "
     "--restore\" has no copy of it)",
     "{run}留下它等着用备份还原，但 {folder} 里没有它的备份：无法还原它，"
     "运行时什么都不会动（退出码 {status}）；请联系技术支持：可以运行“dbupgrade <起始版本>”，"
     "从给出的版本号开始运行各个步骤（“dbupgrade --restore”也没有它的备份）"},
    {Msg::kCopyFolderGone,
     "{run} left it to be put back from its copy, but {folder} is missing: it cannot be put back",
     "{run}留下它等着用备份还原，但 {folder} 不见了：无法还原它"},
    {Msg::kPutBackFromHere,
     "{run} was put back (exit status {put_back}), and a run would start again from the same "
     "version ({version}): find out why in dbupgrade.log before running it again",
     "{run}没有升级成功（退出码 {put_back}），数据库已还原到版本 {version}。"
     "直接重试多半还会失败：请先在 dbupgrade.log 里查明原因并排除（客户端是否开着、"
     "磁盘是否已满、文件是否损坏），再运行 dbupgrade"},
    {Msg::kNoneRead, "none read", "没有读到"},
    {Msg::kNoCopyKept, "No copy of the databases is kept.", "没有保存数据库的备份。"},
    {Msg::kCopiesKept,
     "Copies kept (dbupgrade --restore puts back those from before the earliest run left "
     "unfinished, else the newest):",
     "保存的备份（dbupgrade --restore 会用最早一次没有做完的运行之前的备份还原，"
     "没有的话用最新的）："},
    {Msg::kCopyFolderHolds, "{folder}: {what}", "{folder}：{what}"},
    {Msg::kCopyFolderMissing, "missing", "不见了"},
    {Msg::kCopyFolderEmpty, "holds no copy of a database", "里面没有数据库的备份"},
    {Msg::kStateUnreadableLine,
     "The state that the last run left cannot be read ({reason}): whether it finished is not "
     "known",
     "读不了上次运行留下的运行状态（{reason}）：不知道上次运行是否正常结束"},
    {Msg::kLastRun, "The last run (process {pid}, started {started})",
     "上次运行（PID {pid}，{started} 开始）"},
    {Msg::kLastRunOfUnknownTime, "The last run (process {pid}, started at an unknown time)",
     "上次运行（PID {pid}，开始时间不明）"},
    {Msg::kLastRunFinished, "{run} finished with exit status {status}",
     "{run}已经结束，退出码 {status}"},
    {Msg::kLastRunCut, "{run} was cut short {where}", "{run}在{where}中断了"},
    {Msg::kLastRunCutWithoutCopy,
     "{run} was cut short {where}; it had made no copy, so it had run no statement but a version "
     "stamp",
     "{run}在{where}中断了；它还没有做备份，所以除了写版本号之外没有执行过任何语句"},
    {Msg::kCutBeforeOpening, "before it opened a database", "打开数据库之前"},
    {Msg::kCutDuringUpgradeOf, "during the upgrade of {database}", "升级 {database} 时"},
    {Msg::kCutAfterBothUpgrades, "after both upgrades had run", "两个数据库都升级完之后"},
    {Msg::kPressAnyKey, "Press any key to close this window", "按任意键关闭此窗口"},
};
