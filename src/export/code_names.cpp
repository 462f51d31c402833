#include "export/code_names.h"

#include <string_view>

namespace velmora {

namespace {

// Keywords of C and C++ and the functions the C notation calls.
constexpr std::string_view kCReserved =
    " alignas alignof and and_eq asm auto bitand bitor bool break case catch char "
    "char8_t char16_t char32_t class compl concept const consteval constexpr constinit "
    "const_cast continue co_await co_return co_yield decltype default delete do double "
    "dynamic_cast else enum explicit export extern false float for friend goto if inline "
    "int long mutable namespace new noexcept not not_eq nullptr operator or or_eq "
    "private protected public register reinterpret_cast requires restrict return short "
    "signed sizeof static static_assert static_cast struct switch template this "
    "thread_local throw true try typedef typeid typename union unsigned using virtual "
    "void volatile wchar_t while xor xor_eq typeof typeof_unqual pow fabs log exp sin cos sinh "
    "cosh tanh ";

// The object-like macros of the headers a caller puts beside the exported statement: <stdio.h>,
// <stdlib.h>, <errno.h>, <float.h>, <limits.h>, <complex.h> and <math.h> and their C++ forms, as
// glibc 2.36 with gcc 12 defines them in every C mode from c99 to gnu2x and every C++ mode from
// c++98 to gnu++2b (gcc -E -dM), with the macros the compilers predefine (linux, unix, i386);
// less the names of the reserved form, which get a 'v', and the M_ constants below. A variable of
// one of these names does not compile, or (stdin, stdout, stderr) hides the stream in the
// caller's code. Function-like macros (isnan, FD_SET, ...) expand only before "(", which never
// follows a name in the exported text, so those names are left as they are.
constexpr std::string_view kCMacros =
    " ADJ_ESTERROR ADJ_FREQUENCY ADJ_MAXERROR ADJ_MICRO ADJ_NANO ADJ_OFFSET ADJ_OFFSET_SINGLESHOT "
    "ADJ_OFFSET_SS_READ ADJ_SETOFFSET ADJ_STATUS ADJ_TAI ADJ_TICK ADJ_TIMECONST "
    "AIO_PRIO_DELTA_MAX BC_BASE_MAX BC_DIM_MAX BC_SCALE_MAX BC_STRING_MAX BIG_ENDIAN BOOL_MAX "
    "BOOL_WIDTH BUFSIZ BYTE_ORDER CHARCLASS_NAME_MAX CHAR_BIT CHAR_MAX CHAR_MIN CHAR_WIDTH "
    "CLOCKS_PER_SEC CLOCK_BOOTTIME CLOCK_BOOTTIME_ALARM CLOCK_MONOTONIC CLOCK_MONOTONIC_COARSE "
    "CLOCK_MONOTONIC_RAW CLOCK_PROCESS_CPUTIME_ID CLOCK_REALTIME CLOCK_REALTIME_ALARM "
    "CLOCK_REALTIME_COARSE CLOCK_TAI CLOCK_THREAD_CPUTIME_ID CLONE_CHILD_CLEARTID "
    "CLONE_CHILD_SETTID CLONE_DETACHED CLONE_FILES CLONE_FS CLONE_IO CLONE_NEWCGROUP CLONE_NEWIPC "
    "CLONE_NEWNET CLONE_NEWNS CLONE_NEWPID CLONE_NEWTIME CLONE_NEWUSER CLONE_NEWUTS CLONE_PARENT "
    "CLONE_PARENT_SETTID CLONE_PIDFD CLONE_PTRACE CLONE_SETTLS CLONE_SIGHAND CLONE_SYSVSEM "
    "CLONE_THREAD CLONE_UNTRACED CLONE_VFORK CLONE_VM COLL_WEIGHTS_MAX CPU_SETSIZE CSIGNAL "
    "DBL_DECIMAL_DIG DBL_DIG DBL_EPSILON DBL_HAS_SUBNORM DBL_IS_IEC_60559 DBL_MANT_DIG DBL_MAX "
    "DBL_MAX_10_EXP DBL_MAX_EXP DBL_MIN DBL_MIN_10_EXP DBL_MIN_EXP DBL_NORM_MAX DBL_SNAN "
    "DBL_TRUE_MIN DEC128_EPSILON DEC128_MANT_DIG DEC128_MAX DEC128_MAX_EXP DEC128_MIN "
    "DEC128_MIN_EXP DEC128_SNAN DEC128_TRUE_MIN DEC32_EPSILON DEC32_MANT_DIG DEC32_MAX "
    "DEC32_MAX_EXP DEC32_MIN DEC32_MIN_EXP DEC32_SNAN DEC32_TRUE_MIN DEC64_EPSILON DEC64_MANT_DIG "
    "DEC64_MAX DEC64_MAX_EXP DEC64_MIN DEC64_MIN_EXP DEC64_SNAN DEC64_TRUE_MIN DECIMAL_DIG "
    "DEC_EVAL_METHOD DEC_INFINITY DEC_NAN DELAYTIMER_MAX E2BIG EACCES EADDRINUSE EADDRNOTAVAIL "
    "EADV EAFNOSUPPORT EAGAIN EALREADY EBADE EBADF EBADFD EBADMSG EBADR EBADRQC EBADSLT EBFONT "
    "EBUSY ECANCELED ECHILD ECHRNG ECOMM ECONNABORTED ECONNREFUSED ECONNRESET EDEADLK EDEADLOCK "
    "EDESTADDRREQ EDOM EDOTDOT EDQUOT EEXIST EFAULT EFBIG EHOSTDOWN EHOSTUNREACH EHWPOISON EIDRM "
    "EILSEQ EINPROGRESS EINTR EINVAL EIO EISCONN EISDIR EISNAM EKEYEXPIRED EKEYREJECTED "
    "EKEYREVOKED EL2HLT EL2NSYNC EL3HLT EL3RST ELIBACC ELIBBAD ELIBEXEC ELIBMAX ELIBSCN ELNRNG "
    "ELOOP EMEDIUMTYPE EMFILE EMLINK EMSGSIZE EMULTIHOP ENAMETOOLONG ENAVAIL ENETDOWN ENETRESET "
    "ENETUNREACH ENFILE ENOANO ENOBUFS ENOCSI ENODATA ENODEV ENOENT ENOEXEC ENOKEY ENOLCK ENOLINK "
    "ENOMEDIUM ENOMEM ENOMSG ENONET ENOPKG ENOPROTOOPT ENOSPC ENOSR ENOSTR ENOSYS ENOTBLK "
    "ENOTCONN ENOTDIR ENOTEMPTY ENOTNAM ENOTRECOVERABLE ENOTSOCK ENOTSUP ENOTTY ENOTUNIQ ENXIO "
    "EOF EOPNOTSUPP EOVERFLOW EOWNERDEAD EPERM EPFNOSUPPORT EPIPE EPROTO EPROTONOSUPPORT "
    "EPROTOTYPE ERANGE EREMCHG EREMOTE EREMOTEIO ERESTART ERFKILL EROFS ESHUTDOWN ESOCKTNOSUPPORT "
    "ESPIPE ESRCH ESRMNT ESTALE ESTRPIPE ETIME ETIMEDOUT ETOOMANYREFS ETXTBSY EUCLEAN EUNATCH "
    "EUSERS EWOULDBLOCK EXDEV EXFULL EXIT_FAILURE EXIT_SUCCESS EXPR_NEST_MAX FD_SETSIZE "
    "FILENAME_MAX FLT_DECIMAL_DIG FLT_DIG FLT_EPSILON FLT_EVAL_METHOD FLT_HAS_SUBNORM "
    "FLT_IS_IEC_60559 FLT_MANT_DIG FLT_MAX FLT_MAX_10_EXP FLT_MAX_EXP FLT_MIN FLT_MIN_10_EXP "
    "FLT_MIN_EXP FLT_NORM_MAX FLT_RADIX FLT_ROUNDS FLT_SNAN FLT_TRUE_MIN FOPEN_MAX FP_ILOGB0 "
    "FP_ILOGBNAN FP_INFINITE FP_INT_DOWNWARD FP_INT_TONEAREST FP_INT_TONEARESTFROMZERO "
    "FP_INT_TOWARDZERO FP_INT_UPWARD FP_LLOGB0 FP_LLOGBNAN FP_NAN FP_NORMAL FP_SUBNORMAL FP_ZERO "
    "HOST_NAME_MAX HUGE_VAL HUGE_VALF HUGE_VALL HUGE_VAL_F128 HUGE_VAL_F32 HUGE_VAL_F32X "
    "HUGE_VAL_F64 HUGE_VAL_F64X I INFINITY INT16_MAX INT16_MIN INT16_WIDTH INT32_MAX INT32_MIN "
    "INT32_WIDTH INT64_MAX INT64_MIN INT64_WIDTH INT8_MAX INT8_MIN INT8_WIDTH INTMAX_MAX "
    "INTMAX_MIN INTMAX_WIDTH INTPTR_MAX INTPTR_MIN INTPTR_WIDTH INT_FAST16_MAX INT_FAST16_MIN "
    "INT_FAST16_WIDTH INT_FAST32_MAX INT_FAST32_MIN INT_FAST32_WIDTH INT_FAST64_MAX "
    "INT_FAST64_MIN INT_FAST64_WIDTH INT_FAST8_MAX INT_FAST8_MIN INT_FAST8_WIDTH INT_LEAST16_MAX "
    "INT_LEAST16_MIN INT_LEAST16_WIDTH INT_LEAST32_MAX INT_LEAST32_MIN INT_LEAST32_WIDTH "
    "INT_LEAST64_MAX INT_LEAST64_MIN INT_LEAST64_WIDTH INT_LEAST8_MAX INT_LEAST8_MIN "
    "INT_LEAST8_WIDTH INT_MAX INT_MIN INT_WIDTH IOV_MAX LC_ADDRESS LC_ADDRESS_MASK LC_ALL "
    "LC_ALL_MASK LC_COLLATE LC_COLLATE_MASK LC_CTYPE LC_CTYPE_MASK LC_GLOBAL_LOCALE "
    "LC_IDENTIFICATION LC_IDENTIFICATION_MASK LC_MEASUREMENT LC_MEASUREMENT_MASK LC_MESSAGES "
    "LC_MESSAGES_MASK LC_MONETARY LC_MONETARY_MASK LC_NAME LC_NAME_MASK LC_NUMERIC "
    "LC_NUMERIC_MASK LC_PAPER LC_PAPER_MASK LC_TELEPHONE LC_TELEPHONE_MASK LC_TIME LC_TIME_MASK "
    "LDBL_DECIMAL_DIG LDBL_DIG LDBL_EPSILON LDBL_HAS_SUBNORM LDBL_IS_IEC_60559 LDBL_MANT_DIG "
    "LDBL_MAX LDBL_MAX_10_EXP LDBL_MAX_EXP LDBL_MIN LDBL_MIN_10_EXP LDBL_MIN_EXP LDBL_NORM_MAX "
    "LDBL_SNAN LDBL_TRUE_MIN LINE_MAX LITTLE_ENDIAN LLONG_MAX LLONG_MIN LLONG_WIDTH "
    "LOGIN_NAME_MAX LONG_BIT LONG_LONG_MAX LONG_LONG_MIN LONG_MAX LONG_MIN LONG_WIDTH L_ctermid "
    "L_cuserid L_tmpnam MATH_ERREXCEPT MATH_ERRNO MAXFLOAT MAX_CANON MAX_INPUT MB_CUR_MAX "
    "MB_LEN_MAX MOD_CLKA MOD_CLKB MOD_ESTERROR MOD_FREQUENCY MOD_MAXERROR MOD_MICRO MOD_NANO "
    "MOD_OFFSET MOD_STATUS MOD_TAI MOD_TIMECONST MQ_PRIO_MAX NAME_MAX NAN NFDBITS NGROUPS_MAX "
    "NL_ARGMAX NL_LANGMAX NL_MSGMAX NL_NMAX NL_SETMAX NL_TEXTMAX NULL NZERO PATH_MAX PDP_ENDIAN "
    "PIPE_BUF PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP PTHREAD_ATTR_NO_SIGMASK_NP "
    "PTHREAD_BARRIER_SERIAL_THREAD PTHREAD_CANCELED PTHREAD_CANCEL_ASYNCHRONOUS "
    "PTHREAD_CANCEL_DEFERRED PTHREAD_CANCEL_DISABLE PTHREAD_CANCEL_ENABLE "
    "PTHREAD_COND_INITIALIZER PTHREAD_CREATE_DETACHED PTHREAD_CREATE_JOINABLE "
    "PTHREAD_DESTRUCTOR_ITERATIONS PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP PTHREAD_EXPLICIT_SCHED "
    "PTHREAD_INHERIT_SCHED PTHREAD_KEYS_MAX PTHREAD_MUTEX_INITIALIZER PTHREAD_ONCE_INIT "
    "PTHREAD_PROCESS_PRIVATE PTHREAD_PROCESS_SHARED PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP "
    "PTHREAD_RWLOCK_INITIALIZER PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP "
    "PTHREAD_SCOPE_PROCESS PTHREAD_SCOPE_SYSTEM PTHREAD_STACK_MIN PTRDIFF_MAX PTRDIFF_MIN "
    "PTRDIFF_WIDTH P_tmpdir RAND_MAX RENAME_EXCHANGE RENAME_NOREPLACE RENAME_WHITEOUT RE_DUP_MAX "
    "RTSIG_MAX SCHAR_MAX SCHAR_MIN SCHAR_WIDTH SCHED_BATCH SCHED_DEADLINE SCHED_FIFO SCHED_IDLE "
    "SCHED_ISO SCHED_OTHER SCHED_RESET_ON_FORK SCHED_RR SEEK_CUR SEEK_DATA SEEK_END SEEK_HOLE "
    "SEEK_SET SEM_VALUE_MAX SHRT_MAX SHRT_MIN SHRT_WIDTH SIG_ATOMIC_MAX SIG_ATOMIC_MIN "
    "SIG_ATOMIC_WIDTH SIZE_MAX SIZE_WIDTH SNAN SNANF SNANF128 SNANF32 SNANF32X SNANF64 SNANF64X "
    "SNANL SSIZE_MAX STA_CLK STA_CLOCKERR STA_DEL STA_FLL STA_FREQHOLD STA_INS STA_MODE STA_NANO "
    "STA_PLL STA_PPSERROR STA_PPSFREQ STA_PPSJITTER STA_PPSSIGNAL STA_PPSTIME STA_PPSWANDER "
    "STA_RONLY STA_UNSYNC TIMER_ABSTIME TIME_UTC TMP_MAX TTY_NAME_MAX UCHAR_MAX UCHAR_WIDTH "
    "UINT16_MAX UINT16_WIDTH UINT32_MAX UINT32_WIDTH UINT64_MAX UINT64_WIDTH UINT8_MAX "
    "UINT8_WIDTH UINTMAX_MAX UINTMAX_WIDTH UINTPTR_MAX UINTPTR_WIDTH UINT_FAST16_MAX "
    "UINT_FAST16_WIDTH UINT_FAST32_MAX UINT_FAST32_WIDTH UINT_FAST64_MAX UINT_FAST64_WIDTH "
    "UINT_FAST8_MAX UINT_FAST8_WIDTH UINT_LEAST16_MAX UINT_LEAST16_WIDTH UINT_LEAST32_MAX "
    "UINT_LEAST32_WIDTH UINT_LEAST64_MAX UINT_LEAST64_WIDTH UINT_LEAST8_MAX UINT_LEAST8_WIDTH "
    "UINT_MAX UINT_WIDTH ULLONG_MAX ULLONG_WIDTH ULONG_LONG_MAX ULONG_MAX ULONG_WIDTH USHRT_MAX "
    "USHRT_WIDTH WCHAR_MAX WCHAR_MIN WCHAR_WIDTH WCONTINUED WEOF WEXITED WINT_MAX WINT_MIN "
    "WINT_WIDTH WNOHANG WNOWAIT WORD_BIT WSTOPPED WUNTRACED XATTR_LIST_MAX XATTR_NAME_MAX "
    "XATTR_SIZE_MAX complex errno i386 linux math_errhandling sched_priority stderr stdin stdout "
    "unix ";

// The mathematical constants M_E ... M_SQRT1_2 of <math.h>, each also with the suffixes of its
// float, long double and _FloatN variants.
constexpr std::string_view kCMathConstants =
    " M_E M_LOG2E M_LOG10E M_LN2 M_LN10 M_PI M_PI_2 M_PI_4 M_1_PI M_2_PI M_2_SQRTPI M_SQRT2 "
    "M_SQRT1_2 ";
constexpr std::string_view kCMathConstantSuffixes[] = {"",    "f",    "l",    "f32",
                                                       "f64", "f128", "f32x", "f64x"};

// Reserved words of Delphi and of Free Pascal in any of its modes (fpc, objfpc, delphi, tp,
// macpas, iso, ...; bitpacked, cppclass, otherwise and univ are words of Free Pascal alone, return
// of its macpas mode), the routines and constants the Pascal notation writes (NaN and Infinity
// are the Math unit's), and the floating-point types the caller declares the variables with (a
// variable named Double hides the type from the declarations after it; Float is the Math unit's);
// compared in lower case.
//
// Then the names that are no keywords but still break a declaration in some mode (fpc 3.2):
// - the parameter modifier constref, which cannot name a routine's parameter in any mode;
// - the variable directives: declared one per line ("y: double;" then "cvar: double;"), the
//   second line is read as a directive of the first;
// - the units whose names are in the caller's scope: Math, which the caller uses for power,
//   System and the units the compiler adds itself (objpas in objfpc mode, macpas in macpas mode,
//   the start-up units fpintres and si_prc, uuchar in delphiunicode mode, iso7185 and extpas in
//   the ISO modes, heaptrc, lnfodwrf, lineinfo and cmem with the -gh, -gl and -gv options), and
//   the units of the usual uses clauses (a console program's Classes, SysUtils and their kin, the
//   units a Lazarus or Delphi form starts with, the Unix and threading units): a program-level
//   variable of that name is a duplicate identifier.
constexpr std::string_view kPascalReserved =
    " absolute and array as asm begin case class const constructor destructor "
    "dispinterface div do downto else end except exports file finalization finally for "
    "function generic goto if implementation in inherited initialization inline "
    "interface is label library mod nil not object of on operator or out packed "
    "procedure program property raise record reintroduce repeat resourcestring result "
    "self set shl shr specialize string then threadvar to try type unit until uses var "
    "while with xor true false exit power abs ln exp sin cos sinh cosh tanh dispose new "
    "break bitpacked cppclass otherwise univ return real double extended single comp currency "
    "float nan infinity neginfinity "
    "constref cvar external public export weakexternal "
    "math system objpas macpas fpintres si_prc uuchar iso7185 extpas heaptrc lnfodwrf lineinfo "
    "cmem classes sysutils strutils dateutils types typinfo variants crt dos windows messages "
    "forms controls graphics dialogs stdctrls extctrls comctrls interfaces lcltype lclintf "
    "fileutil lresources cthreads cwstring unix baseunix ";

// Python keywords and __debug__ (which cannot be assigned either), the module the export imports,
// the constant the conversion rewrites (in any letter case) and the built-ins the converted
// formulas call.
constexpr std::string_view kPythonReserved =
    " False None True and as assert async await break class continue def del elif else "
    "except finally for from global if import in is lambda nonlocal not or pass raise "
    "return try while with yield __debug__ math int round abs float ";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IdentifierChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `words` is a list with a blank before and after every word.
bool In(std::string_view words, const std::string& w) {
    return words.find(" " + w + " ") != std::string_view::npos;
}

bool MathConstant(const std::string& id) {
    for (std::string_view suffix : kCMathConstantSuffixes)
        if (id.size() > suffix.size() && id.ends_with(suffix) &&
            In(kCMathConstants, id.substr(0, id.size() - suffix.size())))
            return true;
    return false;
}

}  // namespace

std::string IdentifierText(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 1);
    for (unsigned char c : name) {
        if (IdentifierChar(c))
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)  // a UTF-8 continuation byte belongs to the '_' before it
            out += '_';
    }
    if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
    return out;
}

std::string CodeNames::key(const std::string& id) const {
    return language_ == CodeLanguage::Pascal ? Lower(id) : id;
}

bool CodeNames::taken(const std::string& id) const {
    if (given_.count(key(id))) return true;
    switch (language_) {
        case CodeLanguage::C:
            return In(kCReserved, id) || In(kCMacros, id) || MathConstant(id);
        case CodeLanguage::Pascal:
            return In(kPascalReserved, Lower(id));
        case CodeLanguage::Python:
            return In(kPythonReserved, id) || Lower(id) == "pi";
    }
    return false;
}

std::string CodeNames::Add(const std::string& name) {
    std::string base = IdentifierText(name);
    // C and C++ keep the names that begin with '_' and a capital or a second '_' to themselves
    // (_Bool, __int128, whatever a library defines): such an identifier gets a 'v' in front.
    if (language_ == CodeLanguage::C && base.size() > 1 && base[0] == '_' &&
        ((base[1] >= 'A' && base[1] <= 'Z') || base[1] == '_'))
        base.insert(base.begin(), 'v');
    // Free Pascal reads no identifier longer than 127 characters; a long name is cut, and the
    // suffix that keeps it apart from the others replaces its last characters.
    const size_t limit =
        language_ == CodeLanguage::Pascal ? kPascalMaxIdentifier : std::string::npos;
    std::string id = base.substr(0, limit);
    for (int n = 1; taken(id); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        id = base.substr(0, limit == std::string::npos ? limit : limit - suffix.size()) + suffix;
    }
    given_.insert(key(id));
    return id;
}

}  // namespace velmora
