// The fixed texts of Tarvolin: banner, exit-code list and help screen.
#include "tarvolin.h"

#include <cstdio>
#include <cstring>

// The exit codes as -EXITCODES lists them; "%s" stands for the program.
const char* const UtlExitCodeText[UTL_EXIT_CODE_COUNT] = {
    "All %s operations completed successfully.",
    "Bad command line parameter.",
    "No supported network port detected.",
    "Invalid network port selected.",
    "FLASH operation failed.",
    "EEPROM read operation failed.",
    "EEPROM write operation failed.",
    "File content is missing or corrupt.",
    "Operator termination.",
    "LOM not supported for selected operation.",
    "Network port is not bootable.",
    "FLASH memory is disabled for flash firmware.",
    "FLASH memory too small for selected firmware.",
    "Programming iSCSI boot configurations failed.",
    "System memory allocation failed.",
    "File operation failed.",
};

// The exit-code list always names the product, whatever the program file
// is called.
#define UTL_PRODUCT_NAME "Tarvolin"

void UtlExitCodes(void) {
    printf("\nExit codes:\n");
    for (u32 code = 0; code < UTL_EXIT_CODE_COUNT; code++) {
        const char* text = UtlExitCodeText[code];
        printf("%6u : ", code);
        const char* mark = strstr(text, "%s");
        if (mark != nullptr) {
            fwrite(text, 1, static_cast<size_t>(mark - text), stdout);
            fputs(UTL_PRODUCT_NAME, stdout);
            text = mark + 2;
        }
        printf("%s\n", text);
    }
}

void UtlPrintBanner(void) {
    printf("\nKavex(R) Selvarun\n");
    printf("%s version %u.%u.%02u.%u\n", gpProgramName, UtilVersion[0], UtilVersion[1], UtilVersion[2], UtilVersion[3]);
    printf("Copyright (C) Kavex Corporation\n");
}

// The help screen. Its lines end in CR LF, as the screens of the boot
// firmware's own tools do, so that it reads the same on any console.
#define L(text) text "\r\n"
// clang-format off
static const char helptext[] =
    L("")
    L("RUNNING Tarvolin")
    L("================")
    L("")
    L("Syntax:  -[OPTION] or -[OPTION]=[VALUE]")
    L("")
    L("Options may also begin with '/'. A value follows the option after '=' or")
    L("',' or as the next argument. Option names may be given in any case.")
    L("")
    L("NOTE: The adapter reads its boot settings when the system starts. Changes")
    L("made by this program take effect after the next reboot.")
    L("")
    L("COMMAND LINE OPTIONS")
    L("")
    L("Each run accepts one executable option (an option that changes or reports")
    L("something) together with the non-executable options that qualify it, such")
    L("as -NIC, -ALL, -FILE, -O and -QUIET. Without any option the program lists")
    L("the supported network ports with their boot firmware and exits.")
    L("")
    L("GENERAL OPTIONS:")
    L("  -HELP or -?       Show this help screen.")
    L("  -EXITCODES        List the exit codes of this program and their meaning.")
    L("  -E                List every supported port with its network address.")
    L("                    With -O=file the list is written to that file instead.")
    L("  -O=file           Output file: with -E the port list, with -NIC alone the")
    L("                    port's iSCSI boot configuration.")
    L("  -QUIET            Run without confirmation questions and without pausing")
    L("                    this help screen.")
    L("  -BLINK            Blink the LED of the selected port for 10 seconds, to")
    L("                    find the port on the machine. Use with -NIC.")
    L("")
    L("POWER MANAGEMENT OPTIONS:")
    L("  -WOLENABLE or -WOLE    Enable Wake-on-LAN on the selected port.")
    L("  -WOLDISABLE or -WOLD   Disable Wake-on-LAN on the selected port.")
    L("  -APME                  Enable APM wake-up on the selected port.")
    L("  -APMD                  Disable APM wake-up on the selected port.")
    L("  -APMPMEE               Enable the APM PME# wake-up signal.")
    L("  -APMPMED               Disable the APM PME# wake-up signal.")
    L("  -LOWSOE                Enable Wake-on-LAN support for legacy operating")
    L("                         systems.")
    L("  -LOWSOD                Disable Wake-on-LAN support for legacy operating")
    L("                         systems.")
    L("")
    L("ADAPTER SELECTION OPTIONS:")
    L("  -NIC=port         Select the port with this number (1 to 16) of the port")
    L("                    list. Given alone, -NIC shows the port's iSCSI boot")
    L("                    configuration.")
    L("  -ALL              Select every supported port.")
    L("  -DEVID=id         Device identifier for which -DI builds an image file.")
    L("  When only one supported port exists it is selected without -NIC.")
    L("")
    L("ADAPTER FLASH ENABLE/DISABLE OPTIONS:")
    L("  -FLASHENABLE or -FE    Allow the boot firmware in the flash to run on the")
    L("                         selected ports (needs -NIC or -ALL; takes effect")
    L("                         after a reboot).")
    L("  -FLASHDISABLE or -FD   Keep the boot firmware in the flash from running on")
    L("                         the selected ports (needs -NIC or -ALL).")
    L("  -BOOTENABLE=protocol   Choose the legacy boot protocol of a combo image:")
    L("                         pxe, iscsi, fcoe or disabled (needs -NIC or -ALL).")
    L("")
    L("FLASH PROGRAMMING OPTIONS:")
    L("  -UP=types or -UPDATE=types")
    L("                    Write boot firmware from an FLB file to the flash of the")
    L("                    selected ports. types is 'combo', or the image types")
    L("                    joined by '+': pxe, iscsi, fcoe, efi, efi32, efi64.")
    L("                    -UP without -NIC updates every port; -UPDATE needs -NIC.")
    L("                    The file is BOOTIMG.FLB unless -FILE names another.")
    L("                    Examples: -UP=pxe -FILE=pxeimg.flb")
    L("                              -NIC=1 -up=combo")
    L("  -FILE=file        The file an option reads or writes.")
    L("  -SAVEIMAGE or -SI     Save the flash image of the -NIC port to the -FILE")
    L("                        file.")
    L("  -RESTOREIMAGE or -RI  Write a saved flash image from the -FILE file back")
    L("                        to the flash of the -NIC port.")
    L("  -IMAGEVERSION or -IV  Show the image types and versions in the flash of")
    L("                        the selected ports, or in the -FILE file.")
    L("  -FLBVERSIONS          Show the image versions that an FLB file carries.")
    L("  -DI=types             Build the flash image file for the -DEVID device")
    L("                        from BOOTIMG.FLB without touching any adapter;")
    L("                        with -LOM the image is made for a LAN on")
    L("                        motherboard. types as for -UP, and also clp.")
    L("")
    L("PXE BOOT CONFIGURATION OPTIONS: (Can be used with -NIC or -ALL)")
    L("  -DEFAULTCONFIG or -DEFCFG  Set the PXE settings of the port back to their")
    L("                             defaults.")
    L("  -MESSAGEENABLE or -MSE     Show the setup message (Ctrl-S) at boot.")
    L("  -MESSAGEDISABLE or -MSD    Hide the setup message at boot.")
    L("  -SETUPENABLE or -STE       Enable the PXE setup menu.")
    L("  -SETUPDISABLE or -STD      Disable the PXE setup menu.")
    L("  -TITLEENABLE or -TLE       Show the title message of the boot firmware.")
    L("  -TITLEDISABLE or -TLD      Hide the title message of the boot firmware.")
    L("  -SETWAITTIME=n or -SWT=n   Seconds the setup message waits for Ctrl-S:")
    L("                             0, 2, 3 or 5.")
    L("")
    L("PXE BOOT CONFIGURATION OPTIONS CONTINUED:")
    L("  -100F             Force the boot link to 100 Mb/s full duplex.")
    L("  -100H             Force the boot link to 100 Mb/s half duplex.")
    L("  -10F              Force the boot link to 10 Mb/s full duplex.")
    L("  -10H              Force the boot link to 10 Mb/s half duplex.")
    L("  -AUTONEG          Let the boot link auto-negotiate speed and duplex.")
    L("                    The link options apply to copper ports only.")
    L("  -SETRETRY         Retry the network boot continuously.")
    L("  -CLEARRETRY       Retry the network boot a limited number of times.")
    L("  -MODE=value       Write the PXE mode word (hexadecimal, 0 to FFFF).")
    L("")
    L("ISCSI BOOT CONFIGURATION OPTIONS:")
    L("  -NIC=port         Given alone: show the iSCSI boot configuration of the")
    L("                    port (into the -O file when given).")
    L("  -SAVECONFIG or -SC      Save the iSCSI settings of the -NIC port to the")
    L("                          -FILE file.")
    L("  -RESTORECONFIG or -RC   Restore the iSCSI settings of the -NIC port from")
    L("                          the -FILE file.")
    L("  -I=file           Apply the keyword=value lines of a script file to the")
    L("                    -NIC port; a saved configuration display can be used.")
    L("  -BOOTPRIORITY=primary|secondary|disable")
    L("                    iSCSI boot priority of the port.")
    L("  -EXPANSIONROMMENU=enable|disable")
    L("                    Show the iSCSI setup menu prompt at boot.")
    L("  -CONNWAITTIME=seconds")
    L("                    Connection time-out, 5 to 60 seconds.")
    L("")
    L("PORT CONFIGURATION OPTIONS FOR ISCSI INITIATOR:")
    L("  -INITIATORNAME=name    iSCSI name of the initiator (up to 255 characters).")
    L("  -INITIATORDHCP=enable|disable")
    L("                         Take the initiator address from DHCP.")
    L("  -INITIATORIP=address   IPv4 address of the initiator.")
    L("  -NETMASK=mask          Subnet mask of the initiator.")
    L("  -GATEWAY=address       IPv4 address of the gateway.")
    L("")
    L("ISCSI TARGET CONFIGURATION OPTIONS:")
    L("  -TARGETNAME=name       iSCSI name of the target (up to 255 characters).")
    L("  -TARGETDHCP=enable|disable")
    L("                         Take the target settings from DHCP.")
    L("  -TARGETIP=address      IPv4 address of the target.")
    L("  -TARGETPORT=port       TCP port of the target, 1024 to 65535.")
    L("  -BOOTLUN=lun           Boot LUN of the target, 0 to 255.")
    L("")
    L("AUTHENTICATION CONFIGURATION OPTIONS:")
    L("  -AUTHENTICATIONMETHOD=none|chap|mutualchap")
    L("                         How the initiator and the target authenticate.")
    L("  -CHAPUSERNAME=name     CHAP user name (up to 127 characters).")
    L("  -CHAPSECRET=secret     CHAP secret: 12 to 16 characters, or empty.")
    L("  -MUTUALCHAPSECRET=secret")
    L("                         Reverse CHAP secret: 12 to 16 characters, or")
    L("                         empty. Secrets are never shown in messages.")
    L("")
    L("FCOE GENERAL CONFIGURATION OPTIONS:")
    L("  -WWPNPREFIX=prefix     Prefix (2 bytes, hexadecimal) of the world-wide")
    L("                         port names of the -NIC port.")
    L("  -WWNNPREFIX=prefix     Prefix (2 bytes, hexadecimal) of the world-wide")
    L("                         node names of the -NIC port.")
    L("                    Example: -NIC=1 -WWPNPREFIX=2000")
    L("")
    L("FCOE TARGET CONFIGURATION OPTIONS:")
    L("  -TARGET=n         Boot target 1 to 4 of the -NIC port to configure, with")
    L("                    at least one of the options below.")
    L("  -WWPN=name        World-wide port name of the target: 16 hexadecimal")
    L("                    digits, or 8 bytes with separators.")
    L("  -FCOELUN=lun      LUN of the target, 0 to 255.")
    L("  -FCOEVLAN=id      VLAN of the target, 0 to 4094.")
    L("  -BOOTORDER=n      Place of the target in the boot order, 1 to 4;")
    L("                    0 takes it out of the boot order.")
    L("                    Example: -NIC=1 -TARGET=1 -WWPN=2001001B21000001")
    L("                             -FCOELUN=0 -FCOEVLAN=100 -BOOTORDER=1")
    L("                    Example: -NIC=1 -TARGET=2 -BOOTORDER=0");
#undef L
// clang-format on

// Lines shown before the help pauses for the operator.
#define UTL_HELP_PAGE_LINES 22

void UtlHelp(void) {
    u32 lines = 0;
    for (const char* c = helptext; *c != '\0'; c++) {
        putchar(*c);
        if (*c != '\n') {
            continue;
        }
        lines++;
        if (lines > UTL_HELP_PAGE_LINES && !gParamQuiet && c[1] != '\0') {
            printf("\n> Press ENTER key to continue, 'q' to exit:");
            fflush(stdout);
            if (getchar() == 'q') {
                printf("\n");
                return;
            }
            printf("\n");
            lines = 0;
        }
    }
}
